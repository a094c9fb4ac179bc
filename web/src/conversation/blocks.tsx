// The thread's blocks, one view per kind. Each is redrawn only when its own inputs change.
import { useState } from 'preact/hooks';
import type { FeedbackEntry, Rating } from '../cloud/feedback';
import type { ImageRef } from '../cloud/image';
import type { BlockOf, NoteTone } from '../feed/types';
import { formatBytes, formatClock } from '../format/format';
import { RatingButtons, RatingTray, useRating } from '../feedback/Rating';
import { MarkdownView } from '../markdown/MarkdownView';
import type { UploadIssue, UploadIssueKind } from '../studio-panel/model';
import { Icon, type IconName } from '../ui/Icon';
import { SupportCodeButton } from '../ui/SupportCodeButton';
import { useCopy } from '../ui/copy';
import { isVideoType } from './attachments';
import { memoWith } from './memo';
import './conversation.css';
import { activityElapsed, activityHeading, isClamped, turnFooterText, visibleSteps } from './model';
import { usePicture } from './pictures';

/** A picture to show in the viewer: an artifact, or an address of the page's own. */
export interface ZoomPicture {
  ref?: ImageRef;
  src?: string;
  caption: string;
}

/** What the question card (drawn by its own view) is given for one question block. */
export interface QuestionCardSlotProps {
  block: BlockOf<'question'>;
  /** A reply runs or Studio works: the card cannot be sent. */
  disabled: boolean;
  uploadIssue: UploadIssue | null;
  /** Sends the answers as a message marked as coming from the card; resolves to delivered. */
  onAnswer: (text: string) => Promise<boolean>;
  onRejectLowPoly: (kind: UploadIssueKind) => void;
  onZoom: (picture: ZoomPicture) => void;
}

export function Spinner({ size = 14 }: { size?: number }) {
  return <span class="spinner" style={{ width: `${size}px`, height: `${size}px` }} aria-hidden="true" />;
}

function AttachmentChip({ name, type, bytes }: { name: string; type: string; bytes: number }) {
  return (
    <span class="file-chip">
      <Icon name={isVideoType(type) ? 'film' : 'image'} size={14} />
      <span class="file-chip-name">{name}</span>
      <span class="file-chip-size">{formatBytes(bytes)}</span>
    </span>
  );
}

function UserMessageView({ block }: { block: BlockOf<'user'> }) {
  const [expanded, setExpanded] = useState(false);
  const clamped = isClamped(block.text);
  return (
    <div class="msg msg-user">
      <div class="msg-user-bubble">
        {block.files && block.files.length > 0 && (
          <div class="msg-files">
            {block.files.map((f, i) => (
              <AttachmentChip key={i} name={String(f.name ?? '')} type={String(f.content_type ?? '')} bytes={Number(f.bytes) || 0} />
            ))}
          </div>
        )}
        <div class={clamped && !expanded ? 'msg-user-text clamped' : 'msg-user-text'}>{block.text}</div>
        {clamped && (
          <button type="button" class="link-button msg-clamp" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
            {expanded ? 'Show less' : 'Show full message'}
          </button>
        )}
      </div>
    </div>
  );
}
export const UserMessage = memoWith(UserMessageView);

export interface AgentMessageProps {
  block: BlockOf<'agent'>;
  /** The last agent block that is not streaming and not followed by a user block. */
  latest: boolean;
  saved: FeedbackEntry | undefined;
  onReport: (excerpt: string) => void;
  onRate: (block: BlockOf<'agent'>, rating: Rating, tags?: readonly string[], comment?: string) => Promise<void>;
}

function AgentMessageView({ block, latest, saved, onReport, onRate }: AgentMessageProps) {
  const { copied, copy } = useCopy();
  const rating = useRating({ saved, onRate: (r, tags, comment) => onRate(block, r, tags, comment) });
  const showActions = latest || saved !== undefined || rating.tray.state !== 'closed';
  return (
    <div class={showActions ? 'msg msg-agent actions-shown' : 'msg msg-agent'} data-message-key={block.messageKey}>
      <MarkdownView text={block.text} class="md msg-agent-text" />
      <div class="msg-actions">
        <button type="button" class="msg-action" onClick={() => copy(block.text)}>
          <Icon name={copied ? 'check' : 'copy'} size={14} />
          <span>{copied ? 'Copied' : 'Copy'}</span>
        </button>
        {!block.streaming && <RatingButtons controls={rating} buttonClass="msg-action icon-only" />}
        <button type="button" class="msg-action icon-only" aria-label="Report inappropriate AI output" title="Report" onClick={() => onReport(block.text)}>
          <Icon name="flag" size={14} />
        </button>
      </div>
      <RatingTray controls={rating} />
    </div>
  );
}
export const AgentMessage = memoWith(AgentMessageView);

export interface ActivityProps {
  block: BlockOf<'activity'>;
  /** Only an active block follows the clock and the live label. */
  now: number | undefined;
  liveLabel: string | null;
}

function ActivityView({ block, now, liveLabel }: ActivityProps) {
  const [open, setOpen] = useState(false);
  const at = now ?? 0;
  const heading = activityHeading(block, at, liveLabel);
  const elapsed = block.active ? activityElapsed(block, at) : undefined;
  return (
    <div class={block.active ? 'activity active' : 'activity'}>
      <button type="button" class="activity-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        {block.active ? <Spinner /> : <Icon name="check" size={14} class="activity-check" />}
        <span class="activity-heading">{heading}</span>
        {elapsed !== undefined && <span class="activity-clock">{formatClock(elapsed)}</span>}
        <Icon name={open ? 'chevron-down' : 'chevron-right'} size={14} class="activity-chevron" />
      </button>
      {open && (
        <ol class="activity-steps">
          {visibleSteps(block).map((step) => (
            <li key={step.key} class={step.state === 'active' ? 'active' : undefined}>
              {step.state === 'active' ? <Spinner size={12} /> : <Icon name="check" size={12} />}
              <span>{step.label}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
export const ActivityBlock = memoWith(ActivityView);

const NOTE_ICON: Record<NoteTone, IconName> = { warning: 'warning', success: 'check-circle', info: 'info' };

function NoteView({ block }: { block: BlockOf<'note'> }) {
  return (
    <div class={`thread-note note-${block.tone}`}>
      <Icon name={NOTE_ICON[block.tone] ?? 'info'} size={14} />
      <span>{block.text}</span>
    </div>
  );
}
export const NoteBlock = memoWith(NoteView);

function ErrView({ block }: { block: BlockOf<'err'> }) {
  return (
    <div class="thread-error" role="alert">
      <Icon name="alert-circle" size={16} />
      <span class="thread-error-text">{block.text}</span>
      {block.supportCode && <SupportCodeButton code={block.supportCode} />}
    </div>
  );
}
export const ErrBlock = memoWith(ErrView);

function TurnView({ block }: { block: BlockOf<'turn'> }) {
  const text = turnFooterText(block.seconds);
  if (text === null) return null;
  return (
    <div class="turn-footer" title="How long this reply took">
      {text}
    </div>
  );
}
export const TurnFooter = memoWith(TurnView);

/** A thread thumbnail: a 16:10 placeholder until the picture arrives (and for good if it fails). */
function ThreadThumbnail({ label, pictureRef, onZoom }: { label: string; pictureRef: ImageRef; onZoom: (picture: ZoomPicture) => void }) {
  const url = usePicture(pictureRef);
  return (
    <figure class="thumb">
      {url ? (
        <button type="button" class="thumb-button" aria-label={`Enlarge ${label}`} onClick={() => onZoom({ ref: pictureRef, caption: label })}>
          <img src={url} alt="" />
        </button>
      ) : (
        <div class="thumb-placeholder" aria-hidden="true" />
      )}
      <figcaption class="thumb-caption">
        <Icon name="image" size={12} />
        <span>{label}</span>
        <Icon name="enlarge" size={12} />
      </figcaption>
    </figure>
  );
}

function ImageStripView({ blocks, onZoom }: { blocks: readonly BlockOf<'image'>[]; onZoom: (picture: ZoomPicture) => void }) {
  return (
    <div class="image-strip">
      {blocks.map((b) => (
        <ThreadThumbnail key={b.key} label={b.label} pictureRef={b.ref} onZoom={onZoom} />
      ))}
    </div>
  );
}
export const ImageStrip = memoWith(ImageStripView);
