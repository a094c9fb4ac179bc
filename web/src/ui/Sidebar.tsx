import { useEffect, useRef } from 'preact/hooks';
import { capitalizeFirst, formatRelativeTime, formatUnits } from '../format/format';
import { BrandMark } from './BrandMark';
import { Icon } from './Icon';
import { ResizeHandle } from './ResizeHandle';
import { dragRegion, shortcutPrefix } from './platform';
import type { Status } from './status';
import './ui.css';

/** A conversation of the list as the sidebar shows it. */
export interface SidebarEntry {
  id: string;
  title: string;
  /** When it last changed, in seconds on the service's clock. */
  updated: number;
  working: boolean;
}

export interface UpdateOffer {
  version: string;
  /** None before the update starts, then 0 to 99. */
  progress?: number | null;
  /** Some reply is running: updating waits for it. */
  wait: boolean;
}

export interface SidebarProps {
  /** Null while loading. */
  conversations: readonly SidebarEntry[] | null;
  offline: boolean;
  currentId: string | null;
  currentStatus: Status;
  onSelect: (id: string) => void;
  onNew: () => void;
  /** A message is being sent: switching waits for it. */
  locked: boolean;
  balance: { available_units?: number } | null;
  onOpenCredits: () => void;
  update: UpdateOffer | null;
  onStartUpdate: () => void;
  onOpenSettings: () => void;
  onCollapse: () => void;
  width: number;
  /** The controller allows resizing (the sidebar is docked). */
  resizable: boolean;
  /** The range of widths a resize may give the sidebar. */
  resizeLimits: { min: number; max: number };
  onResizeStart: (event: PointerEvent) => void;
  onResizeReset: () => void;
  onResizeStep: (delta: number) => void;
  /** For the relative times of the entries: the service's clock, in seconds. */
  now: number;
}

const WORKING: Status = { label: 'Working', tone: 'accent', live: true };

export function conversationTitle(title: string): string {
  return !title || title === 'New conversation' ? 'New conversation' : capitalizeFirst(title);
}

function entryStatus(entry: SidebarEntry, currentId: string | null, current: Status): Status | null {
  if (entry.id === currentId) return current.live ? null : current;
  return entry.working ? WORKING : null;
}

function ConversationEntry(props: {
  entry: SidebarEntry;
  current: boolean;
  status: Status | null;
  disabled: boolean;
  now: number;
  onSelect: (id: string) => void;
}) {
  const { entry, current, status, disabled, now, onSelect } = props;
  const title = conversationTitle(entry.title);
  const when = formatRelativeTime(entry.updated, now);
  return (
    <li>
      <button
        type="button"
        class={current ? 'conversation current' : 'conversation'}
        aria-current={current ? 'true' : undefined}
        data-conversation={entry.id}
        disabled={disabled}
        title={title}
        onClick={() => {
          if (!current) onSelect(entry.id);
        }}
      >
        <span class="conversation-title">{title}</span>
        {(status || when) && (
          <span class="conversation-meta">
            {status && (
              <span class={`status status-${status.tone}`}>
                <span class={status.live ? 'status-dot live' : 'status-dot'} />
                {status.label}
              </span>
            )}
            {status && when && ' · '}
            {when}
          </span>
        )}
      </button>
    </li>
  );
}

function updateLabel(update: UpdateOffer): string {
  if (update.progress == null) return `Update to ${update.version}`;
  return update.progress > 0 ? `Updating… ${update.progress}%` : 'Updating…';
}

export function Sidebar(props: SidebarProps) {
  const { conversations, offline, currentId, locked, balance, update } = props;
  const prefix = shortcutPrefix();
  const list = useRef<HTMLUListElement>(null);
  const currentListed = !!conversations?.some((c) => c.id === currentId);

  useEffect(() => {
    if (!currentId || !currentListed) return;
    const el = list.current?.querySelector<HTMLElement>(`[data-conversation="${CSS.escape(currentId)}"]`);
    el?.scrollIntoView({ block: 'nearest' });
  }, [currentId, currentListed]);

  let body;
  if (offline) body = <p class="sidebar-empty">Your conversations appear here when Corvane reconnects.</p>;
  else if (conversations === null) body = <p class="sidebar-empty">Loading your conversations…</p>;
  else if (conversations.length === 0) body = <p class="sidebar-empty">Your conversations appear here once you start building.</p>;
  else
    body = (
      <ul class="conversation-list" ref={list}>
        {conversations.map((entry) => (
          <ConversationEntry
            key={entry.id}
            entry={entry}
            current={entry.id === currentId}
            status={entryStatus(entry, currentId, props.currentStatus)}
            disabled={locked && entry.id !== currentId}
            now={props.now}
            onSelect={props.onSelect}
          />
        ))}
      </ul>
    );

  const units = balance ? (balance.available_units ?? 0) : 0;
  const updating = update?.progress != null;

  return (
    <aside class="sidebar" style={{ width: `${props.width}px` }}>
      <div class="sidebar-head" {...dragRegion}>
        <BrandMark size={22} />
        <span class="sidebar-name">Corvane</span>
        <button type="button" class="icon-button" aria-label="Hide sidebar" title="Hide sidebar" onClick={props.onCollapse}>
          <Icon name="panel-left" />
        </button>
      </div>
      <button
        type="button"
        class="sidebar-new"
        disabled={locked}
        title={locked ? 'Available when this reply finishes' : 'Start a new conversation'}
        onClick={props.onNew}
      >
        <Icon name="compose" />
        <span>New conversation</span>
        <kbd>{prefix}N</kbd>
      </button>
      <div class="sidebar-section">
        <div class="sidebar-label">Recent</div>
        {locked && <p class="sidebar-note">You can switch conversations when this reply finishes.</p>}
        {body}
      </div>
      <div class="sidebar-foot">
        {balance && (
          <div class="sidebar-credits">
            <button type="button" class={units <= 0 ? 'credits low' : 'credits'} title="Your credits and how they work" onClick={props.onOpenCredits}>
              <Icon name="coins" />
              <span>Credits</span>
              <span class="credits-units">{formatUnits(units)}</span>
            </button>
            <button type="button" class="buy-credits" title="Buy more credits" onClick={props.onOpenCredits}>
              Buy credits
            </button>
          </div>
        )}
        {update && (
          <button
            type="button"
            class="sidebar-update"
            disabled={updating || update.wait}
            title={update.wait ? 'Available when the running replies finish' : `Restart into Corvane ${update.version}`}
            onClick={props.onStartUpdate}
          >
            <Icon name="refresh" class={updating ? 'spin' : undefined} />
            <span>{updateLabel(update)}</span>
          </button>
        )}
        <button type="button" class="sidebar-settings" onClick={props.onOpenSettings}>
          <Icon name="gear" />
          <span>Settings</span>
          <kbd>{prefix},</kbd>
        </button>
      </div>
      {props.resizable && (
        <ResizeHandle
          label="Resize sidebar"
          panelSide="left"
          width={props.width}
          limits={props.resizeLimits}
          onStart={props.onResizeStart}
          onReset={props.onResizeReset}
          onStep={props.onResizeStep}
        />
      )}
    </aside>
  );
}
