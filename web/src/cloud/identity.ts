// Values resolved once per run: the client description sent with every request, and the two
// device identifiers the desktop side keeps.
import type { DesktopApi } from '../desktop';

export interface BuilderClient {
  platform: 'windows' | 'macos' | 'linux';
  version: string;
}

export interface Identity {
  builderClient(): Promise<BuilderClient>;
  deviceId(): Promise<string | null>;
  hardwareId(): Promise<string | undefined>;
  /** Starts the three once-resolved values, in order. */
  start(): void;
}

export function platformOf(userAgent: string): BuilderClient['platform'] {
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  return 'linux';
}

/** The identity of this run; each value is asked of the desktop side once, at its first use. */
export function createIdentity(desktop: Pick<DesktopApi, 'appVersion' | 'deviceId' | 'hardwareId'>): Identity {
  let builderClient: Promise<BuilderClient> | undefined;
  let deviceId: Promise<string | null> | undefined;
  let hardwareId: Promise<string | undefined> | undefined;

  const identity: Identity = {
    builderClient() {
      builderClient ??= (async () => {
        const platform = platformOf(typeof navigator === 'undefined' ? '' : navigator.userAgent);
        let version = 'unknown';
        try {
          const v = await desktop.appVersion();
          if (v) version = v;
        } catch {
          // Outside the shell, or the plugin failed: the service still gets the platform.
        }
        return { platform, version };
      })();
      return builderClient;
    },
    deviceId() {
      deviceId ??= desktop.deviceId(crypto.randomUUID()).then(
        (id) => (typeof id === 'string' && id ? id : null),
        () => null,
      );
      return deviceId;
    },
    hardwareId() {
      hardwareId ??= desktop.hardwareId().then(
        (id) => (typeof id === 'string' && /^[0-9a-f]{64}$/.test(id) ? id : undefined),
        () => undefined,
      );
      return hardwareId;
    },
    start() {
      void identity.builderClient();
      void identity.deviceId();
      void identity.hardwareId();
    },
  };
  return identity;
}
