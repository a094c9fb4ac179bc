export interface ShimDisk {
  token: string | null;
  deviceId: string | null;
}

export interface ShimStudio {
  places: { id: string; name?: string }[];
  listDelayMs: number;
  acceptedSetup: string | null;
  placesAfterSetup: { id: string; name?: string }[] | null;
  accountText: string | null;
}

export interface ShimOptions {
  studio?: Partial<ShimStudio>;
  disk?: Partial<ShimDisk>;
  handlers?: Record<string, (args: any) => unknown>;
  fail?: Record<string, string>;
  startLinks?: string[] | null;
  hwId?: string | null;
  version?: string;
  onDisk?: (disk: ShimDisk) => void;
}

export interface DesktopShim {
  disk: ShimDisk;
  calls: { cmd: string; args: any }[];
  handlers: Record<string, (args: any) => unknown>;
  fail: Record<string, string>;
  studio: ShimStudio;
  emit(event: string, payload: unknown): number;
  listenerCount(event: string): number;
  callsOf(cmd: string): { cmd: string; args: any }[];
}

declare global {
  var __installCorvaneShim: (target: object, options?: ShimOptions) => DesktopShim;
}
