// The composer: a growing text area with the scope menu, pending attachments, and the footer
// with Scope, Attach, the key hint and Send / Stop. Files pasted or dropped are attached.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { isBlank } from '../format/text';
import { formatBytes } from '../format/format';
import { Icon } from '../ui/Icon';
import { conversationLimits } from './limits';
import { ATTACH_ACCEPT, isVideoType, type PendingAttachment } from './attachments';
import './conversation.css';
import { chosenScopeText, SCOPE_NOTE, scopeMatches, type ScopeCommand } from './scope';

/** The text area grows with its content up to this height, then scrolls. */
export const COMPOSER_MAX_HEIGHT_PX = conversationLimits.composerMaxHeightPx;

export interface ComposerHandle {
  focus(): void;
}

export interface ComposerProps {
  value: string;
  onChange: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
  /** A send or a reply runs. */
  busy: boolean;
  disabled: boolean;
  placeholder: string;
  pending: readonly PendingAttachment[];
  onAttach: (files: File[]) => void;
  onRemove: (index: number) => void;
  /** Filled with the composer's focus operation. */
  handle?: { current: ComposerHandle | null };
}

function filesOf(list: FileList | null | undefined): File[] {
  return list ? Array.from(list) : [];
}

function hasFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

function ScopeMenu({
  commands,
  active,
  onPoint,
  onChoose,
}: {
  commands: readonly ScopeCommand[];
  active: number;
  onPoint: (i: number) => void;
  onChoose: (c: ScopeCommand) => void;
}) {
  return (
    <div class="scope-menu">
      <p class="scope-note">{SCOPE_NOTE}</p>
      <ul role="listbox" aria-label="Request scope" id="scope-menu-list">
        {commands.map((c, i) => (
          <li
            key={c.name}
            id={`scope-${c.name}`}
            role="option"
            aria-selected={i === active}
            class={i === active ? 'scope-option active' : 'scope-option'}
            onMouseEnter={() => onPoint(i)}
            onMouseDown={(e) => {
              // Chosen without taking the focus from the text.
              e.preventDefault();
              onChoose(c);
            }}
          >
            <span class="scope-name">/{c.name}</span>
            <span class="scope-description">{c.description}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function PendingChips({ pending, onRemove }: { pending: readonly PendingAttachment[]; onRemove: (index: number) => void }) {
  return (
    <div class="pending-files">
      {pending.map((p, i) => (
        <span key={i} class={p.busy ? 'file-chip busy' : 'file-chip'}>
          <Icon name={isVideoType(p.note.content_type) ? 'film' : 'image'} size={14} />
          <span class="file-chip-name">{p.note.name}</span>
          <span class="file-chip-size">{p.busy ? 'uploading…' : formatBytes(p.note.bytes)}</span>
          {!p.busy && (
            <button
              type="button"
              class="icon-button file-chip-remove"
              aria-label={`Remove ${p.note.name}`}
              title={`Remove ${p.note.name}`}
              onClick={() => onRemove(i)}
            >
              <Icon name="x" size={12} />
            </button>
          )}
        </span>
      ))}
    </div>
  );
}

export function Composer(props: ComposerProps) {
  const { value, busy, disabled } = props;
  const area = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const [dismissed, setDismissed] = useState(false);
  const [active, setActive] = useState(0);
  const [dropping, setDropping] = useState(false);
  const lastValue = useRef(value);

  // The menu's dismissal and active entry start again whenever the text changes.
  if (lastValue.current !== value) {
    lastValue.current = value;
    if (dismissed) setDismissed(false);
    if (active !== 0) setActive(0);
  }

  useEffect(() => {
    if (!props.handle) return;
    props.handle.current = { focus: () => area.current?.focus() };
    return () => {
      if (props.handle) props.handle.current = null;
    };
  }, [props.handle]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    const height = Math.min(el.scrollHeight, COMPOSER_MAX_HEIGHT_PX);
    if (height > 0) el.style.height = `${height}px`;
    el.style.overflowY = el.scrollHeight > COMPOSER_MAX_HEIGHT_PX ? 'auto' : 'hidden';
  }, [value]);

  const matches = dismissed ? [] : scopeMatches(value);
  const menuOpen = matches.length > 0;
  const canSend = !disabled && !busy && !isBlank(value);

  const choose = (command: ScopeCommand) => {
    props.onChange(chosenScopeText(command));
    area.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    // Keys of an input-method composition are the input method's.
    if (event.isComposing || event.keyCode === 229) return;
    if (menuOpen) {
      const n = matches.length;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        setActive((active + (event.key === 'ArrowDown' ? 1 : n - 1)) % n);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        choose(matches[Math.min(active, n - 1)]!);
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        setDismissed(true);
        return;
      }
    }
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      if (canSend) props.onSend();
    }
  };

  const onPaste = (event: ClipboardEvent) => {
    const files = filesOf(event.clipboardData?.files);
    if (files.length === 0) return;
    event.preventDefault();
    props.onAttach(files);
  };

  const onScope = () => {
    if (!value.startsWith('/')) props.onChange(`/${value}`);
    setDismissed(false);
    area.current?.focus();
  };

  return (
    <div
      class={dropping ? 'composer dropping' : 'composer'}
      onDragOver={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        if (!disabled) setDropping(true);
      }}
      onDragLeave={(e) => {
        if (e.currentTarget === e.target || !(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setDropping(false);
      }}
      onDrop={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        setDropping(false);
        if (!disabled) props.onAttach(filesOf(e.dataTransfer?.files));
      }}
    >
      <div class="composer-box">
        {menuOpen && <ScopeMenu commands={matches} active={Math.min(active, matches.length - 1)} onPoint={setActive} onChoose={choose} />}
        {props.pending.length > 0 && <PendingChips pending={props.pending} onRemove={props.onRemove} />}
        <textarea
          ref={area}
          class="composer-input"
          aria-label="Message"
          rows={1}
          value={value}
          placeholder={props.placeholder}
          disabled={disabled}
          aria-autocomplete="list"
          aria-controls={menuOpen ? 'scope-menu-list' : undefined}
          aria-activedescendant={menuOpen ? `scope-${matches[Math.min(active, matches.length - 1)]!.name}` : undefined}
          onInput={(e) => props.onChange((e.currentTarget as HTMLTextAreaElement).value)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <div class="composer-foot">
          <button type="button" class="composer-tool" title="Scope this request" onClick={onScope} disabled={disabled}>
            <b class="scope-glyph" aria-hidden="true">
              /
            </b>
            <span>Scope</span>
          </button>
          <button
            type="button"
            class="composer-tool"
            title="Attach a video of a move to capture, or a picture to work from"
            onClick={() => chooser.current?.click()}
            disabled={disabled}
          >
            <Icon name="paperclip" size={14} />
            <span>Attach</span>
          </button>
          <input
            ref={chooser}
            type="file"
            multiple
            accept={ATTACH_ACCEPT}
            hidden
            onChange={(e) => {
              const input = e.currentTarget as HTMLInputElement;
              const files = filesOf(input.files);
              input.value = '';
              if (files.length) props.onAttach(files);
            }}
          />
          <span class="composer-spacer" />
          {!busy && !isBlank(value) && (
            <span class="composer-hint">
              <kbd>↵</kbd> send · <kbd>⇧</kbd>
              <kbd>↵</kbd> new line
            </span>
          )}
          {busy ? (
            <button type="button" class="composer-send stop" aria-label="Stop" title="Stop authoring" onClick={props.onStop}>
              <Icon name="square" size={14} />
            </button>
          ) : (
            <button type="button" class="composer-send" aria-label="Send" title="Send" disabled={!canSend} onClick={() => canSend && props.onSend()}>
              <Icon name="arrow-up" size={16} />
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
