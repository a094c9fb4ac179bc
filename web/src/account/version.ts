// The program's version as the desktop shell's app plugin reports it; empty when it cannot say.
import { invoke } from '../desktop';

export async function appVersion(): Promise<string> {
  try {
    const version = await invoke<unknown>('plugin:app|version');
    return typeof version === 'string' ? version : '';
  } catch {
    return '';
  }
}
