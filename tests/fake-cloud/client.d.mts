type Json = any;
export interface FakeCloudControl {
  state(): Promise<Json>;
  reset(): Promise<void>;
  config(values: Record<string, unknown>): Promise<void>;
  authorize(fields?: { state?: string; user?: Record<string, unknown> }): Promise<{ code: string; state: string; callback: string }>;
  user(fields?: Record<string, unknown>): Promise<{ user: Json; token: string }>;
  revoke(token: string): Promise<void>;
  conversation(fields?: Record<string, unknown>): Promise<{ project: Json; session: Json }>;
  commands(commands: unknown[], concurrent?: boolean): Promise<void>;
  feed(sessionId: string, events: unknown[]): Promise<{ events: Json[] }>;
  endFeed(sessionId?: string): Promise<void>;
  inject(rule: Record<string, unknown>): Promise<void>;
  /** Drops the injected answers not used yet. */
  clearInjections(): Promise<void>;
  /** Lets the requests held by an injected gate go on. */
  release(gate: string): Promise<void>;
  /** How many requests the gate holds now. */
  held(gate: string): Promise<number>;
  artifact(fields: Record<string, unknown>): Promise<{ ref: { artifact_id: string; kind: string; manifest_sha256: string } }>;
  target(sessionId: string, target: unknown): Promise<void>;
  /** Refuses every request of the service with 503 for `ms` milliseconds. */
  refuse(ms: number): Promise<void>;
  /** Refuses the next request(s) to `path` with `status` (400 by default) and the body {error, reason}. */
  refusal(rule: { method?: string; path: string; prefix?: boolean; status?: number; error: string; reason?: string; times?: number }): Promise<void>;
  /** Sets the Studio screenshots the conversation's pipeline lists: [{label, ref}]. */
  pipeline(sessionId: string, images: unknown[]): Promise<void>;
}
export function fakeCloudControl(origin: string): FakeCloudControl;
