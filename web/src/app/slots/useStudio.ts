// The Studio view model as the slots draw it: its fields, redrawn when they change, and the
// window's Studio steps.
import type { StudioActions } from '../../studio-panel/model';
import { studioView, type StudioView } from '../../studio-panel/view-model';
import { useApp, useAppContext } from '../hooks';

export function useStudio(): { view: StudioView; actions: StudioActions } {
  const ctx = useAppContext();
  return { view: useApp(studioView), actions: ctx.studio };
}
