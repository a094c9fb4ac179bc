// Draws a view of the window under a controller context, as the window's root does.
import { render } from '@testing-library/preact';
import type { VNode } from 'preact';
import type { AppContext } from '../../src/app/context';
import { WindowHolders } from '../../src/app/Root';

export function drawWithController(ctx: AppContext, view: VNode) {
  return render(<WindowHolders ctx={ctx}>{view}</WindowHolders>);
}
