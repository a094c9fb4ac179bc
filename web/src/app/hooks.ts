// How views reach the controller: the step context and the state, read with a selector.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { AppContext } from './context';
import type { AppState } from './state';
import { useStore } from './store';

export const AppContextHolder = createContext<AppContext | null>(null);

export function useAppContext(): AppContext {
  const ctx = useContext(AppContextHolder);
  if (!ctx) throw new Error('The window has no controller above this view');
  return ctx;
}

/** A value of the window's state; the view redraws when it changes. */
export function useApp<T>(selector: (state: AppState) => T): T {
  return useStore(useAppContext().store, selector);
}
