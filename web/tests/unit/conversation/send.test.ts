import { describe, expect, it } from 'vitest';
import { CloudApiError } from '../../../src/cloud/errors';
import { refusalTexts } from '../../../src/cloud/texts';
import type { Item, Question } from '../../../src/feed/types';
import type { PendingAttachment } from '../../../src/conversation/attachments';
import { sendMessage, stopReply, type SendDeps, type SendSnapshot } from '../../../src/conversation/send';

const PLACE = { id: 'p1', name: 'Harbour Obby' };
const file = (name: string): PendingAttachment => ({
  file: new File(['abc'], name, { type: '' }),
  note: { name, content_type: 'video/x-matroska', bytes: 3 },
  busy: false,
});

type Step = 'gate' | 'create' | 'bind' | 'upload' | 'send';
/** What happens in the window while a step waits: the user signs out, opens another conversation, or presses Stop. */
type Move = 'sign-out' | 'switch' | 'stop';

/** A send against recorded steps: the log shows their order. */
function harness(over: Partial<SendSnapshot> = {}, answers: Partial<Record<Step, unknown>> = {}, moves: Partial<Record<Step, Move>> = {}) {
  const log: string[] = [];
  const abort = new AbortController();
  const window = { current: true, signedIn: true };
  const move = (step: Step) => {
    const m = moves[step];
    if (m === 'sign-out' || m === 'switch') window.current = false;
    if (m === 'sign-out') window.signedIn = false;
    if (m === 'sign-out' || m === 'stop') abort.abort(new DOMException('stopped', 'AbortError'));
    // As fetch does, a request whose signal aborted ends with its reason.
    if (abort.signal.aborted && (step === 'upload' || step === 'send')) throw abort.signal.reason;
  };
  const state = {
    snapshot: {
      sending: false,
      replyRunning: false,
      offline: false,
      openId: null,
      place: PLACE,
      pending: [],
      projectStyle: null,
      openQuestions: [],
      boundStudio: undefined,
      ...over,
    } as SendSnapshot,
    items: [] as Item[],
    draft: 'typed',
    pending: [...(over.pending ?? [])] as PendingAttachment[],
    toasts: [] as string[],
    sending: [] as boolean[],
  };
  const fail = (what: Step) => {
    move(what);
    const answer = answers[what];
    if (answer instanceof Error) throw answer;
    return answer;
  };
  const deps: SendDeps = {
    snapshot: () => ({ ...state.snapshot, pending: state.pending }),
    signal: abort.signal,
    current: () => window.current,
    signedIn: () => window.signedIn,
    setAside: (id, text) => log.push(`aside ${id} "${text}"`),
    now: () => 1000,
    toast: (text) => state.toasts.push(text),
    uploadGate: async () => {
      log.push('gate');
      move('gate');
      return (answers.gate as 'missing_uploads' | null | undefined) ?? null;
    },
    rejectLowPoly: (kind) => log.push(`reject ${kind}`),
    setSending: (s) => state.sending.push(s),
    setDraft: (text) => {
      log.push(`draft "${text}"`);
      state.draft = text;
    },
    stickToBottom: () => log.push('stick'),
    appendItem: (item) => {
      log.push(`item ${item.t}`);
      state.items.push(item);
    },
    removeItem: (item) => {
      log.push(`remove ${item.t}`);
      state.items = state.items.filter((i) => i !== item);
    },
    createConversation: async (name) => {
      log.push(`create "${name}"`);
      fail('create');
      return 'conv-1';
    },
    adoptConversation: (id) => {
      log.push(`adopt ${id}`);
      state.snapshot.openId = id;
    },
    bindStudio: async (id, place) => {
      log.push(`bind ${id} ${place.id}`);
      fail('bind');
    },
    rememberBinding: (id, placeId) => {
      log.push(`remember ${id} ${placeId}`);
      state.snapshot.boundStudio = placeId;
    },
    updatePending: (change) => {
      state.pending = change(state.pending);
      log.push(`pending ${state.pending.map((p) => `${p.note.name}${p.busy ? '*' : ''}`).join(',')}`);
    },
    upload: async (_id, f, type) => {
      log.push(`upload ${f.name} ${type}`);
      fail('upload');
      return { id: `att-${f.name}` };
    },
    send: async (id, text, clientId, ids) => {
      log.push(`send ${id} "${text}" [${ids.join(',')}]`);
      expect(clientId).toMatch(/^[0-9a-f]{32}$/);
      fail('send');
      return { job: { id: 'job-1' } };
    },
    newClientMessageId: () => 'ab'.repeat(16),
    startJob: (job) => log.push(`job ${job}`),
    refreshConversations: () => log.push('list'),
    markNoUploads: () => log.push('no uploads'),
    openCredits: () => log.push('credits'),
  };
  return { deps, log, state };
}

const refused = (error: string, reason = '', status = 400) =>
  new CloudApiError(reason ? (refusalTexts[reason as keyof typeof refusalTexts] ?? error) : error, status, error, reason, 'req_7');

describe('sending a message', () => {
  it('runs its steps in order: item, create (scope word removed), bind, uploads one by one, send', async () => {
    const h = harness({ pending: [file('a.mkv'), file('b.mkv')] });
    expect(await sendMessage(h.deps, { text: '  /scene A snowy harbour at dusk \n' })).toBe(true);
    expect(h.log).toEqual([
      'draft ""',
      'stick',
      'item user',
      'create "A snowy harbour at dusk"',
      'adopt conv-1',
      'bind conv-1 p1',
      'remember conv-1 p1',
      'pending a.mkv*,b.mkv*',
      'upload a.mkv video/x-matroska',
      'upload b.mkv video/x-matroska',
      'send conv-1 "/scene A snowy harbour at dusk" [att-a.mkv,att-b.mkv]',
      'pending ',
      'job job-1',
      'list',
    ]);
    expect(h.state.items[0]).toEqual({ t: 'user', text: '/scene A snowy harbour at dusk', at: 1000, files: [file('a.mkv').note, file('b.mkv').note] });
    expect(h.state.sending).toEqual([true, false]);
  });

  it('an open conversation already bound to the place is neither created nor bound again', async () => {
    const h = harness({ openId: 'c9', boundStudio: 'p1' });
    await sendMessage(h.deps, { text: 'more trees', fromQuestion: true });
    expect(h.log).toEqual(['draft ""', 'stick', 'item user', 'remember c9 p1', 'send c9 "more trees" []', 'pending ', 'job job-1', 'list']);
    expect(h.state.items[0]).toMatchObject({ fromQuestion: true });
  });

  it.each<[string, Partial<SendSnapshot>]>([
    ['blank', {}],
    ['while a send runs', { sending: true }],
    ['while a reply runs', { replyRunning: true }],
    ['while offline', { offline: true }],
  ])('nothing happens %s', async (name, over) => {
    const h = harness(over);
    expect(await sendMessage(h.deps, { text: name === 'blank' ? ' \n ' : 'hello' })).toBe(false);
    expect(h.log).toEqual([]);
  });

  it('without a listed place: the toast and nothing sent', async () => {
    const h = harness({ place: null });
    expect(await sendMessage(h.deps, { text: 'hello' })).toBe(false);
    expect(h.state.toasts).toEqual(['Choose the Roblox Studio window to build in first.']);
    expect(h.log).toEqual([]);
  });

  it('"make it low poly" runs the gate, whose refusal sends nothing; "make it blocky" is sent without it', async () => {
    const low = harness({ openId: 'c', boundStudio: 'p1' }, { gate: 'missing_uploads' });
    expect(await sendMessage(low.deps, { text: 'make it low poly' })).toBe(false);
    expect(low.log).toEqual(['gate', 'reject missing_uploads']);
    expect(low.state.draft).toBe('typed');

    const blocky = harness({ openId: 'c', boundStudio: 'p1' }, { gate: 'missing_uploads' });
    expect(await sendMessage(blocky.deps, { text: 'make it blocky' })).toBe(true);
    expect(blocky.log).not.toContain('gate');
    expect(blocky.log).toContain('send c "make it blocky" []');
  });

  it('the gate also runs for a project built in a style other than blocky, and for a second option of an open style question', async () => {
    const styled = harness({ openId: 'c', boundStudio: 'p1', projectStyle: 'low_poly' });
    await sendMessage(styled.deps, { text: 'add a tree' });
    expect(styled.log[0]).toBe('gate');
    const style: Question = { id: 'art_style', question: 'Which look?', options: ['Blocky', 'Smooth shapes'] };
    const second = harness({ openId: 'c', boundStudio: 'p1', openQuestions: [style] });
    await sendMessage(second.deps, { text: 'the second one' });
    expect(second.log[0]).toBe('gate');
  });

  it('a refusal shows as the agent\'s reply and drops the files; "credential_in_prompt" puts the text back', async () => {
    const other = harness({ openId: 'c', boundStudio: 'p1', pending: [file('a.mkv')] }, { send: refused('request_rejected', 'roblox_content') });
    expect(await sendMessage(other.deps, { text: 'something' })).toBe(false);
    expect(other.state.items.at(-1)).toEqual({ t: 'agent', text: refusalTexts.roblox_content, at: 1000 });
    expect(other.state.pending).toEqual([]);
    expect(other.state.draft).toBe('');

    const secret = harness({ openId: 'c', boundStudio: 'p1' }, { send: refused('request_rejected', 'credential_in_prompt') });
    await sendMessage(secret.deps, { text: 'my key is abc' });
    expect(secret.state.items.at(-1)).toMatchObject({ t: 'agent', text: refusalTexts.credential_in_prompt });
    expect(secret.state.draft).toBe('my key is abc');
  });

  it('another failure: an error item with the support code, the text back, the files kept and no longer busy', async () => {
    const h = harness({ openId: 'c', boundStudio: 'p1', pending: [file('a.mkv')] }, { upload: refused('attachment_digest_mismatch', '', 400) });
    expect(await sendMessage(h.deps, { text: 'with a video' })).toBe(false);
    expect(h.state.items.at(-1)).toEqual({ t: 'err', text: 'The message could not be delivered. attachment_digest_mismatch', supportCode: 'req_7' });
    expect(h.state.draft).toBe('with a video');
    expect(h.state.pending.map((p) => p.busy)).toEqual([false]);
    expect(h.state.sending).toEqual([true, false]);
  });

  it('"roblox_signin_required" marks the account, "out_of_credits" opens credits, and a card\'s answer is not put back', async () => {
    const signin = harness({ openId: 'c', boundStudio: 'p1' }, { send: refused('roblox_signin_required', '', 403) });
    await sendMessage(signin.deps, { text: 'hi' });
    expect(signin.log).toContain('no uploads');
    const credits = harness({ openId: 'c', boundStudio: 'p1' }, { send: refused('out_of_credits', '', 402) });
    await sendMessage(credits.deps, { text: 'Blocky', fromQuestion: true });
    expect(credits.log).toContain('credits');
    expect(credits.state.draft).toBe('');
  });

  // The card opens again with its answers whenever a send from it fails, refused or not.
  it.each([
    ['a rejection', refused('request_rejected', 'roblox_content'), 'agent'],
    ['a request held for review', refused('request_needs_review', 'no_such_reason'), 'agent'],
    ['an ordinary failure', refused('session_busy', '', 409), 'err'],
  ])("a card's answers failing with %s are taken back, and the draft is left alone", async (_, error, shown) => {
    const h = harness({ openId: 'c', boundStudio: 'p1' }, { send: error });
    expect(await sendMessage(h.deps, { text: 'Blocky', fromQuestion: true })).toBe(false);
    expect(h.state.items.map((i) => i.t)).toEqual([shown]);
    expect(h.log).toContain('remove user');
    expect(h.state.draft).toBe('');
  });

  it('a failed bind is a failed send; a failed creation too', async () => {
    const bind = harness({ openId: 'c' }, { bind: new TypeError('Failed to fetch') });
    expect(await sendMessage(bind.deps, { text: 'hi' })).toBe(false);
    expect(bind.state.items.at(-1)).toEqual({ t: 'err', text: 'The message could not be delivered. Failed to fetch' });
    expect(bind.log).not.toContain('remember c p1');
    const create = harness({}, { create: new Error('down') });
    expect(await sendMessage(create.deps, { text: 'hi' })).toBe(false);
    expect(create.log).not.toContain('adopt conv-1');
  });

  it('files added while a send runs stay for the next message', async () => {
    const h = harness({ openId: 'c', boundStudio: 'p1', pending: [file('a.mkv')] });
    const upload = h.deps.upload;
    h.deps.upload = async (...args) => {
      h.state.pending = [...h.state.pending, file('late.mkv')];
      return upload(...args);
    };
    await sendMessage(h.deps, { text: 'go' });
    expect(h.state.pending.map((p) => p.note.name)).toEqual(['late.mkv']);
  });
});

describe('stopping a reply', () => {
  it('cancels the running job; a failure is an error toast with the support code', async () => {
    const cancelled: string[] = [];
    const toasts: [string, string | undefined][] = [];
    const deps = {
      runningJob: () => 'job-1',
      cancel: async (id: string) => void cancelled.push(id),
      abortSend: () => {},
      current: () => true,
      toast: (t: string, _tone: 'error', code?: string) => void toasts.push([t, code]),
    };
    await stopReply(deps);
    expect(cancelled).toEqual(['job-1']);
    await stopReply({ ...deps, cancel: async () => Promise.reject(refused('session_busy', '', 409)) });
    expect(toasts).toEqual([['Could not stop the reply. session_busy', 'req_7']]);
    await stopReply({ ...deps, runningJob: () => null });
    expect(cancelled).toHaveLength(1);
  });
});

describe('a send whose window moved on', () => {
  const pending = [file('a.mkv')];
  it.each([
    ['create', 'sign-out', null],
    ['bind', 'sign-out', 'conv-1'],
    ['upload', 'sign-out', 'conv-1'],
    ['send', 'sign-out', 'conv-1'],
    ['create', 'switch', null],
    ['upload', 'switch', 'conv-1'],
    // Delivered: the text is the service's now, and nothing is set aside.
    ['send', 'switch', 'none'],
  ] as const)('a %s that ends after a %s shows nothing and sets the text aside for conversation %s', async (step, m, id) => {
    const h = harness({ pending }, {}, { [step]: m });
    expect(await sendMessage(h.deps, { text: 'Build a pier' })).toBe(false);
    const after = h.log.slice(h.log.indexOf('item user') + 1);
    expect(after.filter((l) => /^(item|draft|job|list|credits|no uploads|remove)/.test(l))).toEqual([]);
    if (id === 'none') expect(after.some((l) => l.startsWith('aside'))).toBe(false);
    else expect(after.at(-1)).toBe(`aside ${id} "Build a pier"`);
    expect(h.state.toasts).toEqual([]);
    // The sending flag is the sign-in's: a send of a gone sign-in leaves it to the next one.
    expect(h.state.sending).toEqual(m === 'sign-out' ? [true] : [true, false]);
  });

  it.each([
    ['a job', undefined],
    ['a refusal', refused('out_of_credits', '', 402)],
    ['a 401', refused('unauthorized', '', 401)],
  ])('an answer with %s after a sign-out starts nothing, opens nothing and shows nothing', async (_, answer) => {
    const h = harness({ openId: 'conv-7', boundStudio: 'p1' }, { send: answer }, { send: 'sign-out' });
    expect(await sendMessage(h.deps, { text: 'Add a crane' })).toBe(false);
    expect(h.log.filter((l) => /^(job|credits|item err|draft "Add)/.test(l))).toEqual([]);
    expect(h.log.at(-1)).toBe('aside conv-7 "Add a crane"');
  });

  it('a gate answered after a sign-out sends nothing and empties nothing', async () => {
    const h = harness({}, {}, { gate: 'sign-out' });
    expect(await sendMessage(h.deps, { text: 'Build a low poly castle' })).toBe(false);
    expect(h.log).toEqual(['gate']);
  });

  it('the answers of a question card are not set aside', async () => {
    const h = harness({ openId: 'conv-7', boundStudio: 'p1' }, {}, { send: 'sign-out' });
    expect(await sendMessage(h.deps, { text: 'Low poly', fromQuestion: true })).toBe(false);
    expect(h.log.some((l) => l.startsWith('aside'))).toBe(false);
  });
});

describe('Stop before the service answered', () => {
  it.each([['upload'], ['send']] as const)('Stop during the %s puts the text back, takes the message back, frees the files', async (step) => {
    const h = harness({ openId: 'conv-7', boundStudio: 'p1', pending: [file('a.mkv')] }, {}, { [step]: 'stop' });
    expect(await sendMessage(h.deps, { text: 'Add a crane' })).toBe(false);
    expect(h.state.items).toEqual([]);
    expect(h.state.draft).toBe('Add a crane');
    expect(h.state.pending.map((p) => p.busy)).toEqual([false]);
    expect(h.log.some((l) => l.startsWith('item err'))).toBe(false);
    expect(h.state.sending).toEqual([true, false]);
  });

  it('Stop with no job yet stops the send; with a job it cancels the job', async () => {
    const stopped: string[] = [];
    const deps = {
      runningJob: () => null as string | null,
      cancel: async (id: string) => void stopped.push(`cancel ${id}`),
      abortSend: () => void stopped.push('abort'),
      current: () => true,
      toast: () => {},
    };
    await stopReply(deps);
    await stopReply({ ...deps, runningJob: () => 'job-1' });
    expect(stopped).toEqual(['abort', 'cancel job-1']);
  });

  it('a failed cancel of a sign-in that has gone shows no toast', async () => {
    const toasts: string[] = [];
    await stopReply({
      runningJob: () => 'job-1',
      cancel: async () => Promise.reject(refused('unauthorized', '', 401)),
      abortSend: () => {},
      current: () => false,
      toast: (t: string) => void toasts.push(t),
    });
    expect(toasts).toEqual([]);
  });
});
