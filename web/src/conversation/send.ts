// Sending a message and stopping a reply, as the controller runs them. The steps are written
// against injected dependencies so their order can be followed and tested on its own.
import { CloudApiError, errorText, refusalOf, supportCodeOf } from '../cloud/errors';
import { needsAssetUploads } from '../feed/uploads';
import type { AttachmentNote, Item, Question } from '../feed/types';
import { trimText } from '../format/text';
import type { StudioPlace, UploadIssueKind } from '../studio-panel/model';
import type { PendingAttachment } from './attachments';
import { conversationName } from './scope';

export const CHOOSE_PLACE_FIRST = 'Choose the Roblox Studio window to build in first.';
export const NOT_DELIVERED = 'The message could not be delivered. ';
export const COULD_NOT_STOP = 'Could not stop the reply. ';

export interface SendRequest {
  text: string;
  /** The text comes from a question card. */
  fromQuestion?: boolean;
}

/** What the send reads of the controller's state when it starts. */
export interface SendSnapshot {
  sending: boolean;
  /** A reply runs (a running job). */
  replyRunning: boolean;
  offline: boolean;
  openId: string | null;
  /** The chosen place when it is among the listed places, else none. */
  place: StudioPlace | null;
  pending: readonly PendingAttachment[];
  projectStyle: string | null;
  /** Questions of the unanswered question cards. */
  openQuestions: readonly Question[];
  /** The Studio id this device bound the open conversation to, if any. */
  boundStudio: string | undefined;
}

export interface SendDeps {
  snapshot: () => SendSnapshot;
  /** Aborted by Stop before the service has answered, and when the sign-in ends. */
  signal: AbortSignal;
  /** The sign-in and the opening the send belongs to are still those of the window. */
  current: () => boolean;
  /** The sign-in the send began in is still the window's. */
  signedIn: () => boolean;
  /** The window moved on before the text was delivered: it is kept as its conversation's draft. */
  setAside: (conversationId: string | null, text: string) => void;
  now: () => number;
  toast: (text: string, tone: 'info' | 'success' | 'error', supportCode?: string) => void;
  uploadGate: () => Promise<UploadIssueKind | null>;
  rejectLowPoly: (kind: UploadIssueKind) => void;
  setSending: (sending: boolean) => void;
  /** Empties the composer (or fills it again) for the conversation open at that moment. */
  setDraft: (text: string) => void;
  stickToBottom: () => void;
  appendItem: (item: Item) => void;
  /** Takes back an item the send showed (the answers of a question card that were not delivered). */
  removeItem: (item: Item) => void;
  createConversation: (name: string) => Promise<string>;
  /** The created conversation becomes the open one; the new-conversation draft is cleared. */
  adoptConversation: (id: string) => void;
  bindStudio: (conversationId: string, place: StudioPlace) => Promise<unknown>;
  rememberBinding: (conversationId: string, placeId: string) => void;
  /** Changes the pending files; files added while a send runs stay for the next message. */
  updatePending: (change: (pending: readonly PendingAttachment[]) => PendingAttachment[]) => void;
  upload: (conversationId: string, file: File, contentType: string, signal: AbortSignal) => Promise<{ id: string }>;
  send: (
    conversationId: string,
    text: string,
    clientMessageId: string,
    attachmentIds: string[],
    signal: AbortSignal,
  ) => Promise<{ job?: { id?: unknown } } | null | undefined>;
  newClientMessageId: () => string;
  /** The returned job becomes the running job; its feed echo is filtered. */
  startJob: (jobId: string) => void;
  refreshConversations: () => void;
  /** The service said the account lacks upload permission. */
  markNoUploads: () => void;
  openCredits: () => void;
}

/** Thrown inside the send when the window moved on (another sign-in or opening) meanwhile. */
class MovedOn extends Error {}

/**
 * Sends a request; resolves to whether it was delivered. After every wait the send checks that
 * its sign-in and opening are still the window's; otherwise nothing of it is shown, and text not
 * delivered is set aside as its conversation's draft.
 */
export async function sendMessage(deps: SendDeps, request: SendRequest): Promise<boolean> {
  const text = trimText(request.text);
  const start = deps.snapshot();
  if (!text || start.sending || start.replyRunning || start.offline) return false;
  if (!start.place) {
    deps.toast(CHOOSE_PLACE_FIRST, 'error');
    return false;
  }
  const place = start.place;

  deps.setSending(true);
  try {
    if (needsAssetUploads(text, start.projectStyle, start.openQuestions)) {
      const refusal = await deps.uploadGate();
      if (!deps.current()) return false;
      if (refusal) {
        deps.rejectLowPoly(refusal);
        return false;
      }
    }

    const pending = deps.snapshot().pending;
    const notes: AttachmentNote[] = pending.map((p) => p.note);
    const sent = new Set(pending.map((p) => p.file));
    const markBusy = (busy: boolean) => deps.updatePending((list) => list.map((p) => (sent.has(p.file) ? { ...p, busy } : p)));
    const dropSent = () => deps.updatePending((list) => list.filter((p) => !sent.has(p.file)));
    deps.setDraft('');
    deps.stickToBottom();
    const item: Item = {
      t: 'user',
      text,
      at: deps.now(),
      ...(notes.length ? { files: notes } : {}),
      ...(request.fromQuestion ? { fromQuestion: true } : {}),
    };
    deps.appendItem(item);

    let conversationId = deps.snapshot().openId;
    let delivered = false;
    const stillCurrent = () => {
      if (!deps.current()) throw new MovedOn();
    };
    try {
      if (conversationId === null) {
        const created = await deps.createConversation(conversationName(text));
        stillCurrent();
        conversationId = created;
        deps.adoptConversation(conversationId);
      }
      if (deps.snapshot().boundStudio !== place.id) {
        await deps.bindStudio(conversationId, place);
        stillCurrent();
      }
      // Bound on this device: remembered for the conversation at every send.
      deps.rememberBinding(conversationId, place.id);

      const ids: string[] = [];
      if (pending.length) {
        markBusy(true);
        for (const file of pending) {
          ids.push((await deps.upload(conversationId, file.file, file.note.content_type, deps.signal)).id);
          stillCurrent();
        }
      }

      const answer = await deps.send(conversationId, text, deps.newClientMessageId(), ids, deps.signal);
      delivered = true;
      stillCurrent();
      dropSent();
      const job = answer?.job?.id;
      if (typeof job === 'string' && job) deps.startJob(job);
      deps.refreshConversations();
      return true;
    } catch (error) {
      if (error instanceof MovedOn || !deps.current()) {
        if (!delivered && !request.fromQuestion) deps.setAside(conversationId, text);
        return false;
      }
      if (deps.signal.aborted) {
        // Stopped before the service answered: the message goes back to the composer (or card).
        deps.removeItem(item);
        if (!request.fromQuestion) deps.setDraft(text);
        markBusy(false);
        return false;
      }
      // A question card's answers go back to the card, which opens again with them.
      if (request.fromQuestion) deps.removeItem(item);
      const refusal = refusalOf(error);
      if (refusal !== undefined) {
        deps.appendItem({ t: 'agent', text: refusal, at: deps.now() });
        dropSent();
        if (error instanceof CloudApiError && error.reason === 'credential_in_prompt') deps.setDraft(text);
        return false;
      }
      const supportCode = supportCodeOf(error);
      deps.appendItem({ t: 'err', text: NOT_DELIVERED + errorText(error), ...(supportCode ? { supportCode } : {}) });
      const code = error instanceof CloudApiError ? error.code : undefined;
      if (code === 'roblox_signin_required') deps.markNoUploads();
      if (!request.fromQuestion) deps.setDraft(text);
      markBusy(false);
      if (code === 'out_of_credits') deps.openCredits();
      return false;
    }
  } finally {
    if (deps.signedIn()) deps.setSending(false);
  }
}

export interface StopDeps {
  runningJob: () => string | null;
  cancel: (jobId: string) => Promise<unknown>;
  /** Stops the send under way, if any (there is no job to cancel yet). */
  abortSend: () => void;
  /** The sign-in the stop began in is still the window's. */
  current: () => boolean;
  toast: (text: string, tone: 'error', supportCode?: string) => void;
}

export async function stopReply(deps: StopDeps): Promise<void> {
  const job = deps.runningJob();
  if (!job) {
    deps.abortSend();
    return;
  }
  try {
    await deps.cancel(job);
  } catch (error) {
    if (deps.current()) deps.toast(COULD_NOT_STOP + errorText(error), 'error', supportCodeOf(error));
  }
}
