// The controller's Studio steps, written against small injected dependencies so they run the
// same in the window and in tests: listing the places, checking Studio's login, the upload gate.
import type { StudioAccount } from '../desktop';
import { errorText } from '../cloud/errors';
import { placesOf, type StudioPlace, type UploadIssueKind } from './model';

/** What a listing changes of the drawn Studio state. */
export interface StudioListPatch {
  places?: readonly StudioPlace[];
  chosenPlace?: string | null;
  probing?: boolean;
  probed?: boolean;
  error?: string | null;
  issue?: string | null;
}

/** What the listing keeps between runs (not drawn). */
export interface StudioListingBook {
  listingGeneration: number;
  listingRunning: boolean;
  unreachableReported: boolean;
  lastDiagnosticKey: string | null;
  /** Places in the last successful listing; null before the first and after a failed one. */
  lastListingCount: number | null;
}

export interface StudioEvent {
  code: 'studio_list_diagnostic' | 'studio_unreachable';
  level: 'error' | 'warning';
  message: string;
}

export interface StudioListingDeps {
  studios: (reset: boolean) => Promise<unknown>;
  /** The chosen place now (it may change while a listing runs). */
  chosenPlace: () => string | null;
  update: (patch: StudioListPatch) => void;
  report: (event: StudioEvent) => void;
  diagnosticKey: (program?: string | null, issue?: string | null, text?: string | null) => string;
  diagnosticIsWarning: (issue?: string | null, text?: string | null) => boolean;
  /** False once the user has gone: late results are dropped. */
  alive: () => boolean;
}

export interface RefreshOptions {
  quiet?: boolean;
  reset?: boolean;
}

function optionalText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * Lists the open Studio places. Each refresh takes a new generation and results of an older one
 * are dropped; a quiet refresh without reset is skipped while another runs.
 */
export async function refreshPlaces(book: StudioListingBook, deps: StudioListingDeps, { quiet = false, reset = false }: RefreshOptions = {}): Promise<void> {
  if (quiet && !reset && book.listingRunning) return;
  const generation = ++book.listingGeneration;
  const current = () => deps.alive() && generation === book.listingGeneration;
  book.listingRunning = true;
  if (!quiet) deps.update({ probing: true });
  try {
    let result: unknown;
    try {
      result = await deps.studios(reset);
    } catch (error) {
      if (!current()) return;
      const text = errorText(error);
      book.lastListingCount = null;
      deps.update({ places: [], error: text, issue: null });
      if (!book.unreachableReported) {
        book.unreachableReported = true;
        deps.report({ code: 'studio_unreachable', level: 'error', message: text });
      }
      return;
    }
    if (!current()) return;
    book.unreachableReported = false;
    applyListing(book, deps, result);
  } finally {
    if (generation === book.listingGeneration) {
      book.listingRunning = false;
      if (deps.alive()) deps.update({ probing: false, probed: true });
    }
  }
}

function applyListing(book: StudioListingBook, deps: StudioListingDeps, result: unknown): void {
  const places = placesOf(result);
  const record = (result ?? {}) as Record<string, unknown>;
  book.lastListingCount = places.length;
  const patch: StudioListPatch = { places, error: null, issue: places.length === 0 ? optionalText(record.issue) : null };
  if (deps.chosenPlace() === null && places.length === 1) patch.chosenPlace = places[0]!.id;
  deps.update(patch);

  if (places.length > 0) {
    book.lastDiagnosticKey = null;
    return;
  }
  const diagnostic = optionalText(record.diagnostic);
  if (diagnostic === null) return;
  const program = optionalText(record.program);
  const issue = optionalText(record.issue);
  const key = deps.diagnosticKey(program, issue, diagnostic);
  if (key === book.lastDiagnosticKey) return;
  book.lastDiagnosticKey = key;
  deps.report({
    code: 'studio_list_diagnostic',
    level: deps.diagnosticIsWarning(issue, diagnostic) ? 'warning' : 'error',
    message: program ? `${program}: ${diagnostic}` : diagnostic,
  });
}

/** After a saved MCP setup: the "unreachable" report and the last diagnostic are forgotten. */
export function forgetListingReports(book: StudioListingBook): void {
  book.unreachableReported = false;
  book.lastDiagnosticKey = null;
}

export interface LoginCheckDeps {
  studioAccount: (placeId: string, robloxUserId?: string) => Promise<StudioAccount | null>;
  setAccount: (account: StudioAccount | null) => void;
  setChecking: (checking: boolean) => void;
}

/**
 * Asks Studio which Roblox user it is signed into. Without a place the Studio account is none.
 * Gives the answer (null when unknown) so a manual check can tell the user.
 */
export async function probeStudioAccount(
  deps: LoginCheckDeps,
  placeId: string | null,
  robloxUserId: string | null,
  manual: boolean,
): Promise<StudioAccount | null> {
  if (placeId === null) {
    deps.setAccount(null);
    return null;
  }
  if (manual) deps.setChecking(true);
  try {
    let account: StudioAccount | null = null;
    try {
      account = await deps.studioAccount(placeId, robloxUserId ?? undefined);
    } catch {
      account = null;
    }
    deps.setAccount(account);
    return account;
  } finally {
    if (manual) deps.setChecking(false);
  }
}

export interface UploadGateDeps {
  uploads: () => boolean;
  /** Studio and the account are known to be signed into different Roblox users. */
  mismatch: () => boolean;
  me: () => Promise<Record<string, unknown>>;
  /** The Studio account of the chosen place (null when unknown). */
  studioAccount: (robloxUserId: string | null) => Promise<StudioAccount | null>;
  lastStudioAccount: () => StudioAccount | null;
  robloxUserId: () => string | null;
  /** Takes what the fresh check learnt. */
  learn: (facts: { uploads?: boolean; robloxUserId?: string | null; studioAccount?: StudioAccount }) => void;
  /** The composer counts as sending while the fresh check runs. */
  setChecking: (checking: boolean) => void;
}

/** The Roblox user id of a signed-in user record, as text; none when absent. */
export function robloxUserIdOf(user: Record<string, unknown> | null | undefined): string | null {
  const id = user?.roblox_user_id;
  if (typeof id === 'string' && id !== '') return id;
  if (typeof id === 'number' && Number.isSafeInteger(id) && id > 0) return String(id);
  return null;
}

/** Whether a request that needs asset uploads may go: null, or the refusal's kind. */
export async function uploadGate(deps: UploadGateDeps): Promise<UploadIssueKind | null> {
  if (!deps.uploads()) return 'missing_uploads';
  if (deps.mismatch()) return 'studio_mismatch';
  deps.setChecking(true);
  try {
    const [me, account] = await Promise.all([deps.me().catch(() => null), deps.studioAccount(deps.robloxUserId()).catch(() => null)]);
    let uploads = deps.uploads();
    let userId = deps.robloxUserId();
    if (me) {
      uploads = me.roblox_uploads !== false;
      userId = robloxUserIdOf(me);
      deps.learn({ uploads, robloxUserId: userId });
    }
    if (account) deps.learn({ studioAccount: account });
    const studio = account ?? deps.lastStudioAccount();
    if (!uploads) return 'missing_uploads';
    if (userId && studio && studio.userId !== userId) return 'studio_mismatch';
    return null;
  } finally {
    deps.setChecking(false);
  }
}
