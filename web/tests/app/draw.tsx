// Draws a view of the window under a controller context, as the window's root does.
import { render } from '@testing-library/preact';
import type { VNode } from 'preact';
import type { AppContext } from '../../src/app/context';
import { AppContextHolder } from '../../src/app/hooks';

export function drawWithController(ctx: AppContext, view: VNode) {
  return render(<AppContextHolder.Provider value={ctx}>{view}</AppContextHolder.Provider>);
}
