// The views' access to the cloud client of their window.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { CloudApi } from './api';

export const CloudHolder = createContext<CloudApi | null>(null);

/** The cloud client of the window the calling view is drawn in. */
export function useCloud(): CloudApi {
  const api = useContext(CloudHolder);
  if (!api) throw new Error('The view is drawn outside a window with a cloud client');
  return api;
}
