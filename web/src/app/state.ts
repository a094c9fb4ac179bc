// Every group of the window's state, with its starting value. The views draw from `AppState`;
// `Bookkeeping` holds what asynchronous steps compare against and is never drawn.
import type { Conversation, FeedbackMap } from '../cloud/api';
import type { StudioAccount } from '../desktop';
import type { Item, ProjectRecord, Screenshot } from '../feed/types';
import type { SignedInUser } from '../signin/session';
import type { ArtifactRef } from '../feed/types';
import type { StudioListingBook } from '../studio-panel/steps';
import type { Panel } from './layout';

export type ThemeChoice = 'system' | 'light' | 'dark';
export type AppliedTheme = 'light' | 'dark';
/** The panel drawn as an overlay drawer, if any. */
export type Overlay = Panel | null;
/** The panel whose edge is being dragged, if any. */
export type ResizingPanel = Panel | null;
export type SettingsPage = 'general' | 'account' | 'about';

export interface LayoutState {
  theme: ThemeChoice;
  windowWidth: number;
  /** The docked sidebar's stored preference. */
  sidebarOpen: boolean;
  /** The docked screenshots panel's stored preference. */
  inspectorOpen: boolean;
  overlay: Overlay;
  sidebarWidth: number;
  inspectorWidth: number;
  resizing: ResizingPanel;
  /** The docked panel was opened while it had nothing to show (or while offline). */
  inspectorOpenedWhileEmpty: boolean;
}

export interface AccountState {
  user: SignedInUser | null;
  /** The saved session is being checked at start. */
  checking: boolean;
  signingIn: boolean;
  signInError: string;
  /** The account may upload assets to Roblox; only an explicit false is an issue. */
  uploads: boolean;
  robloxUserId: string | null;
  studioAccount: StudioAccount | null;
  /** The last sign-in finished without an account selected on Roblox's permission screen. */
  unselectedAccount: boolean;
}

/** A file the user attached to the next message, not yet sent. */
export type { PendingAttachment } from '../conversation/attachments';
import type { PendingAttachment } from '../conversation/attachments';

export interface ConversationsState {
  /** None until loaded. */
  list: readonly Conversation[] | null;
  offline: boolean;
  offlineSupportCode: string | null;
  openId: string | null;
  loading: boolean;
  items: readonly Item[];
  sending: boolean;
  runningJob: string | null;
  draft: string;
  pendingAttachments: readonly PendingAttachment[];
  project: ProjectRecord | null;
  screenshots: readonly Screenshot[];
  ratings: FeedbackMap;
  /** The thread follows its end as it grows; the thread's scrolling sets it. */
  stickToBottom: boolean;
}

export interface StudioPlaceEntry {
  id: string;
  name: string;
  [key: string]: unknown;
}

export interface StudioState {
  places: readonly StudioPlaceEntry[];
  chosenPlace: string | null;
  probing: boolean;
  probed: boolean;
  /** The listing's error, as the desktop side gave it. */
  error: unknown;
  /** The listing's diagnosis of why Studio cannot be reached. */
  issue: unknown;
  /** Conversations working in Studio right now (the connector's active set). */
  workingInStudio: ReadonlySet<string>;
  checkingLogin: boolean;
}

export interface PictureView {
  ref?: ArtifactRef;
  src?: string;
  caption: string;
}

export interface AvailableUpdate {
  version: string;
  [key: string]: unknown;
}

/** The account's balance record, as the service gives it. */
export interface Balance {
  available_units?: number;
  [key: string]: unknown;
}

export interface DialogsState {
  creditsOpen: boolean;
  feedbackOpen: boolean;
  settingsOpen: boolean;
  settingsPage: SettingsPage;
  /** Closed (null), else the excerpt the report is about ("" from settings). */
  aiReport: string | null;
  viewer: PictureView | null;
}

export interface CreditsState {
  /** None until the service gave it, and again after sign-out. */
  balance: Balance | null;
}

/** The desktop program's own update. */
export interface UpdateState {
  /** What the last check found, if anything. */
  available: AvailableUpdate | null;
  /** None before an install starts, then 0 to 99. */
  progress: number | null;
}

export interface ClockState {
  /** The service's clock, in seconds. */
  now: number;
}

export interface AppState {
  layout: LayoutState;
  account: AccountState;
  conversations: ConversationsState;
  studio: StudioState;
  dialogs: DialogsState;
  credits: CreditsState;
  update: UpdateState;
  clock: ClockState;
}

/** Not drawn: what asynchronous steps compare their late results against. */
export interface Bookkeeping {
  /** The open conversation as asynchronous steps see it (moves before the drawing does). */
  currentId: string | null;
  openGeneration: number;
  lastSeq: number;
  /** Jobs this window sent itself: their "user" events were shown when sent. */
  sentJobs: Set<string>;
  lastOpenFailed: boolean;
  /** Conversation id -> Studio id, only for bindings this device made or had confirmed. */
  bindingCache: Map<string, string>;
  /** The send under way, for Stop before its job exists. */
  send: { abort(reason?: unknown): void } | null;
  /** Sign-in requests under way: the sign-in button is busy while there are any. */
  signInRequests: number;
  studio: StudioListingBook;
}

export interface StartingValues {
  theme: ThemeChoice;
  windowWidth: number;
  sidebarOpen: boolean;
  inspectorOpen: boolean;
  sidebarWidth: number;
  inspectorWidth: number;
  now: number;
}

export function initialState(start: StartingValues): AppState {
  return {
    layout: {
      theme: start.theme,
      windowWidth: start.windowWidth,
      sidebarOpen: start.sidebarOpen,
      inspectorOpen: start.inspectorOpen,
      overlay: null,
      sidebarWidth: start.sidebarWidth,
      inspectorWidth: start.inspectorWidth,
      resizing: null,
      inspectorOpenedWhileEmpty: false,
    },
    account: {
      user: null,
      checking: true,
      signingIn: false,
      signInError: '',
      uploads: true,
      robloxUserId: null,
      studioAccount: null,
      unselectedAccount: false,
    },
    conversations: {
      list: null,
      offline: false,
      offlineSupportCode: null,
      openId: null,
      loading: false,
      items: [],
      sending: false,
      runningJob: null,
      draft: '',
      pendingAttachments: [],
      project: null,
      screenshots: [],
      ratings: {},
      stickToBottom: true,
    },
    studio: {
      places: [],
      chosenPlace: null,
      probing: true,
      probed: false,
      error: null,
      issue: null,
      workingInStudio: new Set(),
      checkingLogin: false,
    },
    dialogs: {
      creditsOpen: false,
      feedbackOpen: false,
      settingsOpen: false,
      settingsPage: 'general',
      aiReport: null,
      viewer: null,
    },
    credits: { balance: null },
    update: { available: null, progress: null },
    clock: { now: start.now },
  };
}

export function initialBookkeeping(): Bookkeeping {
  return {
    currentId: null,
    openGeneration: 0,
    lastSeq: 0,
    sentJobs: new Set(),
    lastOpenFailed: false,
    bindingCache: new Map(),
    send: null,
    signInRequests: 0,
    studio: {
      listingGeneration: 0,
      listingRunning: false,
      unreachableReported: false,
      lastDiagnosticKey: null,
      lastListingCount: null,
    },
  };
}
