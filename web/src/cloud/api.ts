// The page's client of the cloud service: its HTTP operations, each a request through the core.
// Other modules call the cloud only through a `CloudApi` (sign-in keeps a few plain requests of
// its own). Each client has its own core, so two clients share no session, clock or identity.
import type { DesktopApi } from '../desktop';
import { trimText } from '../format/text';
import { timings } from '../timings';
import { createCloudCore, seg, type CloudCore, type CloudInit } from './core';
import { CloudApiError } from './errors';
import { sha256HexOfBlob } from './digest';
import { feedbackBody, type FeedbackRecord } from './feedback';
import { feed } from './feed-stream';
import { image, type ImageRef } from './image';

export { CloudApiError, refusalOf, supportCodeOf, errorText } from './errors';
export { refusalTexts, defaultRefusal, errorTexts, refusalFor } from './texts';
export { SIGN_IN_FIRST, type CloudCore, type CloudInit } from './core';
export { withTimeout } from './timeout';
export type { ServiceClock } from './clock';
export { sha256Hex, sha256HexOfBlob } from './digest';
export { attachmentLimits, attachmentLimitFor } from './attachments';
export * from './feedback';
export type { ImageRef } from './image';

export interface Conversation {
  id: string;
  title: string;
  updated: number;
  working: boolean;
  studio: string | undefined;
}

export interface StudioPlace {
  id?: unknown;
  name?: unknown;
}

export interface StudioCommand {
  id: string;
  request: unknown;
  timeout_secs: number;
  studio_id?: string;
  session_id?: string;
}

export type StudioAnswer = { response: unknown } | { error: string };

export interface CloudApi {
  /** The core the operations run on: the session, the service's clock and the identity. */
  readonly core: CloudCore;
  conversations(): Promise<Conversation[]>;
  createConversation(name: string): Promise<string>;
  send(sessionId: string, text: string, clientMessageId: string, attachmentIds?: readonly string[], signal?: AbortSignal): Promise<{ job?: { id: string } }>;
  /**
   * Uploads one file. It is hashed a chunk at a time and sent as the file itself, so its bytes
   * are never all in the page's memory. `contentType` defaults to the browser's type of the file.
   */
  upload(sessionId: string, file: File, contentType?: string, signal?: AbortSignal): Promise<{ id: string }>;
  turns(sessionId: string): Promise<unknown[]>;
  cancel(jobId: string): Promise<unknown>;
  studioTarget(sessionId: string, signal?: AbortSignal): Promise<unknown>;
  bindStudio(sessionId: string, place: StudioPlace): Promise<unknown>;
  images(sessionId: string): Promise<unknown[]>;
  balance(): Promise<{ available_units?: number }>;
  payments(): Promise<unknown[]>;
  packs(): Promise<unknown>;
  checkout(packId: string): Promise<unknown>;
  order(orderId: string): Promise<unknown>;
  redeemPromo(code: string): Promise<unknown>;
  profile(): Promise<unknown>;
  /** The avatar as an object address; null when the service has none. */
  avatar(): Promise<string | null>;
  me(): Promise<Record<string, unknown>>;
  uploadsAllowed(): Promise<unknown>;
  submitFeedback(record: FeedbackRecord): Promise<unknown>;
  sessionFeedback(sessionId: string): Promise<unknown[]>;
  /**
   * One read of the feed after `since`. A long poll (`wait`) ends at the client's feed limit; an
   * opening read at the opening limit, with a TimeoutError after the events that came in time.
   */
  feed(sessionId: string, since: number, wait: boolean, onEvent: (event: unknown) => void, signal?: AbortSignal): Promise<void>;
  /** Downloads an image artifact part by part, checking every digest; gives an object URL. */
  image(ref: ImageRef): Promise<string>;
  nextStudioCommand(runningIds: readonly string[], signal?: AbortSignal): Promise<unknown>;
  /** Posts a Studio answer. A refusal below 500 other than 429 counts as delivered. */
  answerStudioCommand(command: StudioCommand, answer: StudioAnswer): Promise<void>;
  studioHeartbeat(health: unknown): Promise<void>;
}

/** separator + "device=" + the id, or nothing when the desktop side has no device id. */
async function deviceQuery(core: CloudCore, separator: string): Promise<string> {
  const id = await core.identity.deviceId();
  return id ? `${separator}device=${encodeURIComponent(id)}` : '';
}

/** A caller's signal, when there is one, as request options. */
function signalled(signal: AbortSignal | undefined): CloudInit {
  return signal ? { signal } : {};
}

async function deviceFields(core: CloudCore): Promise<Record<string, unknown>> {
  const [device, hwId] = await Promise.all([core.identity.deviceId(), core.identity.hardwareId()]);
  const fields: Record<string, unknown> = { device };
  if (hwId !== undefined) fields.hw_id = hwId;
  return fields;
}

function json(value: unknown): string {
  return JSON.stringify(value);
}

function newClientId(): string {
  return crypto.randomUUID().replaceAll('-', '');
}

/** A client of the service over a core of its own; the desktop side keeps its saved session and ids. */
export function createCloudApi(desktop: Pick<DesktopApi, 'savedSession' | 'appVersion' | 'deviceId' | 'hardwareId'>): CloudApi {
  return cloudApiOver(createCloudCore(desktop));
}

/** The operations over a given core. */
function cloudApiOver(core: CloudCore): CloudApi {
  const cloudJson = core.json;
  const cloudStatus = core.status;
  return {
    core,

    async conversations(): Promise<Conversation[]> {
      const [sessions, projects] = await Promise.all([
        cloudJson<{ sessions?: unknown[] }>('/v1/sessions'),
        cloudJson<{ projects?: unknown[] }>('/v1/projects'),
      ]);
      const names = new Map<unknown, unknown>();
      for (const p of (projects?.projects ?? []) as Record<string, unknown>[]) names.set(p?.id, p?.name);
      return ((sessions?.sessions ?? []) as Record<string, unknown>[])
        .filter((s) => s?.status === 'active')
        .map((s) => {
          const name = names.get(s.project_id);
          return {
            id: String(s.id),
            title: names.has(s.project_id) && typeof name === 'string' ? name : 'New conversation',
            updated: Number(s.updated_at),
            working: Boolean(s.working),
            studio: typeof s.studio_id === 'string' ? s.studio_id : undefined,
          };
        })
        .sort((a, b) => b.updated - a.updated);
    },

    async createConversation(name: string): Promise<string> {
      const created = await cloudJson<{ project: { id: string } }>('/v1/projects', { method: 'POST', body: json({ name }) });
      const answer = await cloudJson<{ session: { id: string } }>(`/v1/projects/${seg(created.project.id)}/sessions`, {
        method: 'POST',
        body: '{}',
      });
      return answer.session.id;
    },

    send(sessionId: string, text: string, clientMessageId: string, attachmentIds: readonly string[] = [], signal?: AbortSignal) {
      const body: Record<string, unknown> = { client_message_id: clientMessageId, message: text };
      if (attachmentIds.length) body.attachments = attachmentIds;
      return cloudJson<{ job?: { id: string } }>(`/v1/sessions/${seg(sessionId)}/messages`, {
        method: 'POST',
        body: json(body),
        stallMs: timings.sendStallMs,
        ...signalled(signal),
      });
    },

    async upload(sessionId: string, file: File, contentType: string = file.type, signal?: AbortSignal): Promise<{ id: string }> {
      const digest = await sha256HexOfBlob(file);
      if (signal?.aborted) throw signal.reason;
      const answer = await cloudJson<{ attachment: { id: string } }>(`/v1/sessions/${seg(sessionId)}/attachments`, {
        method: 'POST',
        body: file,
        stallMs: timings.sendStallMs,
        firstStallMs: timings.sendStallMs + Math.ceil(file.size / 1024) * timings.uploadMsPerKiB,
        ...signalled(signal),
        headers: {
          'Content-Type': contentType,
          'X-File-Name': encodeURIComponent(file.name),
          'X-Content-Sha256': digest,
        },
      });
      return answer.attachment;
    },

    async turns(sessionId: string): Promise<unknown[]> {
      return (await cloudJson<{ turns: unknown[] }>(`/v1/sessions/${seg(sessionId)}/turns`)).turns;
    },

    cancel(jobId: string): Promise<unknown> {
      return cloudStatus(`/v1/jobs/${seg(jobId)}/cancel`, { method: 'POST', body: '{}' });
    },

    async studioTarget(sessionId: string, signal?: AbortSignal): Promise<unknown> {
      const path = `/v1/sessions/${seg(sessionId)}/studio-target${await deviceQuery(core, '?')}`;
      return (await cloudJson<{ target?: unknown }>(path, signalled(signal))).target;
    },

    async bindStudio(sessionId: string, place: StudioPlace): Promise<unknown> {
      const body = {
        studio_id: typeof place.id === 'string' ? trimText(place.id) : '',
        studio_name: typeof place.name === 'string' ? place.name : '',
        ...(await deviceFields(core)),
      };
      const answer = await cloudJson<{ target?: unknown }>(`/v1/sessions/${seg(sessionId)}/studio-target`, {
        method: 'POST',
        body: json(body),
      });
      return answer.target;
    },

    async images(sessionId: string): Promise<unknown[]> {
      return (await cloudJson<{ images: unknown[] }>(`/v1/sessions/${seg(sessionId)}/pipeline`)).images;
    },

    balance: () => cloudJson<{ available_units?: number }>('/v1/billing/balance'),
    async payments(): Promise<unknown[]> {
      return (await cloudJson<{ payments: unknown[] }>('/v1/billing/payments')).payments;
    },
    packs: () => cloudJson('/v1/billing/packs'),
    checkout: (packId: string) => cloudJson('/v1/billing/checkout', { method: 'POST', body: json({ pack_id: packId, client_order_id: newClientId() }) }),
    async order(orderId: string): Promise<unknown> {
      return (await cloudJson<{ order: unknown }>(`/v1/billing/orders/${seg(orderId)}`)).order;
    },
    redeemPromo: (code: string) => cloudJson('/v1/billing/promo', { method: 'POST', body: json({ code }) }),

    async profile(): Promise<unknown> {
      return (await cloudJson<{ profile: unknown }>('/v1/me/profile')).profile;
    },

    async avatar(): Promise<string | null> {
      return core.fetchWithin('/v1/me/avatar', {}, async (response) => {
        if (response.status < 200 || response.status > 299) return null;
        return URL.createObjectURL(await response.blob());
      });
    },

    me: () => cloudJson<Record<string, unknown>>('/v1/me'),
    async uploadsAllowed(): Promise<unknown> {
      return (await cloudJson<{ roblox_uploads?: unknown }>('/v1/me')).roblox_uploads;
    },

    submitFeedback: (record: FeedbackRecord) => cloudJson('/v1/feedback', { method: 'POST', body: json(feedbackBody(record)) }),
    async sessionFeedback(sessionId: string): Promise<unknown[]> {
      const answer = await cloudJson<{ feedback?: unknown }>(`/v1/feedback?session_id=${encodeURIComponent(sessionId)}`);
      return Array.isArray(answer?.feedback) ? answer.feedback : [];
    },

    feed: (sessionId, since, wait, onEvent, signal) => feed(core, sessionId, since, wait, onEvent, signal),
    image: (ref) => image(core, ref),

    async nextStudioCommand(runningIds: readonly string[], signal?: AbortSignal): Promise<unknown> {
      let path = `/v1/connectors/studio/next?wait=${timings.studioNextWaitMs}`;
      if (runningIds.length) path += `&running=${runningIds.map((id) => encodeURIComponent(id)).join(',')}`;
      path += await deviceQuery(core, '&');
      return cloudJson(path, { limitMs: timings.studioNextLimitMs, ...signalled(signal) });
    },

    async answerStudioCommand(command: StudioCommand, answer: StudioAnswer): Promise<void> {
      try {
        await cloudStatus(`/v1/connectors/studio/results/${seg(command.id)}`, {
          method: 'POST',
          body: json(answer),
          limitMs: timings.studioAnswerLimitMs,
        });
      } catch (error) {
        if (error instanceof CloudApiError && error.status < 500 && error.status !== 429) return;
        throw error;
      }
    },

    async studioHeartbeat(health: unknown): Promise<void> {
      const body = json({ pickup: health, ...(await deviceFields(core)) });
      await cloudStatus('/v1/connectors/studio/heartbeat', { method: 'POST', body, limitMs: timings.studioHeartbeatLimitMs });
    },
  };
}
