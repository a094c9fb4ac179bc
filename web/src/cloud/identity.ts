// Values resolved once per run: the client description sent with every request, and the two
// device identifiers the desktop side keeps.
import { invoke } from '../desktop';

export interface BuilderClient {
  platform: 'windows' | 'macos' | 'linux';
  version: string;
}

let builderClient: Promise<BuilderClient> | undefined;
let deviceId: Promise<string | null> | undefined;
let hardwareId: Promise<string | undefined> | undefined;

export function platformOf(userAgent: string): BuilderClient['platform'] {
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  return 'linux';
}

export function builderClientReady(): Promise<BuilderClient> {
  builderClient ??= (async () => {
    const platform = platformOf(typeof navigator === 'undefined' ? '' : navigator.userAgent);
    let version = 'unknown';
    try {
      const v = await invoke<unknown>('plugin:app|version');
      if (typeof v === 'string' && v) version = v;
    } catch {
      // Outside the shell, or the plugin failed: the service still gets the platform.
    }
    return { platform, version };
  })();
  return builderClient;
}

export function deviceIdReady(): Promise<string | null> {
  deviceId ??= invoke<unknown>('device_id', { fresh: crypto.randomUUID() }).then(
    (id) => (typeof id === 'string' && id ? id : null),
    () => null,
  );
  return deviceId;
}

export function hardwareIdReady(): Promise<string | undefined> {
  hardwareId ??= invoke<unknown>('device_hw_id').then(
    (id) => (typeof id === 'string' && /^[0-9a-f]{64}$/.test(id) ? id : undefined),
    () => undefined,
  );
  return hardwareId;
}

/** Starts the three once-resolved values, in order, when the page script loads. */
export function startIdentity(): void {
  void builderClientReady();
  void deviceIdReady();
  void hardwareIdReady();
}

/** For tests: forget the resolved values so the next call asks the desktop side again. */
export function resetIdentityForTests(): void {
  builderClient = undefined;
  deviceId = undefined;
  hardwareId = undefined;
}
