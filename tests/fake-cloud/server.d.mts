export interface FakeCloud {
  origin: string;
  allowOrigin(origin: string): void;
  close(): Promise<void>;
}
export function startFakeCloud(options?: { port?: number; host?: string; allowedOrigins?: string[] }): Promise<FakeCloud>;
