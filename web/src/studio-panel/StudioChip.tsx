// The Studio chip of the top bar and its popover: the open places, which one this conversation
// builds in, and what to do when none is found.
import { useState } from 'preact/hooks';
import { Icon } from '../ui/Icon';
import { usePopover } from '../ui/popover';
import { McpPasteBox } from './McpPasteBox';
import './studio-panel.css';
import { chipModel, isNotFoundError, placeLabel, popoverHelpText, type ChipInputs, type ChipModel, type StudioPlace } from './model';

export interface StudioPanelProps extends ChipInputs {
  studioError: string | null;
  studioIssue: string | null;
  /** Studio id to the title of another working conversation that builds in it. */
  inUse: ReadonlyMap<string, string>;
  replyRunning: boolean;
  checkingLogin: boolean;
  onPick: (place: StudioPlace) => void;
  onLookAgain: () => void;
  onCheckLogin: () => void;
  /** Saves pasted MCP setup; rejects with the desktop side's sentence. */
  onConfigure: (text: string) => Promise<void>;
}

function ChipFace({ chip }: { chip: ChipModel }) {
  switch (chip.state) {
    case 'probing':
      return (
        <>
          <span class="spinner" aria-hidden="true" />
          <span class="chip-label">{chip.label}</span>
        </>
      );
    case 'mismatch':
      return (
        <>
          <Icon name="warning" size={14} />
          <span class="chip-label">{chip.label}</span>
          <Icon name="info" size={14} />
        </>
      );
    case 'connected':
      return (
        <>
          <span class="chip-dot" aria-hidden="true" />
          <span class="chip-label">{chip.label}</span>
          <Icon name="chevron-down" size={14} />
        </>
      );
    case 'disconnected':
      return (
        <>
          <Icon name="warning" size={14} />
          <span class="chip-label">{chip.label}</span>
          <Icon name="chevron-down" size={14} />
        </>
      );
    default:
      return (
        <>
          <Icon name="plug" size={14} />
          <span class="chip-label">{chip.label}</span>
          <Icon name="chevron-down" size={14} />
        </>
      );
  }
}

/** The popover's body; also drawn on its own by tests. */
export function StudioPopover(props: StudioPanelProps & { chip: ChipModel; onClose: () => void }) {
  const { chip, places, chosenId, inUse, replyRunning } = props;
  const help = popoverHelpText(chip, props.studioError, props.studioIssue, props.studioAccount, props.username);
  return (
    <div class="studio-popover popover" role="dialog" aria-label="Roblox Studio">
      <h3 class="popover-heading">Roblox Studio</h3>
      <p class="popover-text">{help}</p>
      {places.length > 0 && (
        <ul class="place-list">
          {places.map((place) => {
            const label = placeLabel(place);
            const chosen = place.id === chosenId;
            const busyWith = inUse.get(place.id);
            const disabled = replyRunning || chosen || busyWith !== undefined;
            const dot = chosen ? (chip.state === 'mismatch' ? 'place-dot warning' : 'place-dot success') : 'place-dot';
            return (
              <li key={place.id}>
                <button
                  type="button"
                  class={chosen ? 'place chosen' : 'place'}
                  disabled={disabled}
                  aria-current={chosen ? 'true' : undefined}
                  onClick={() => {
                    props.onPick(place);
                    props.onClose();
                  }}
                >
                  <span class={dot} aria-hidden="true" />
                  <span class="place-text">
                    <span class="place-name">{label.name}</span>
                    <span class="place-detail">{label.detail}</span>
                    {busyWith !== undefined && <span class="place-busy">Building “{busyWith}”</span>}
                  </span>
                  {chosen && <Icon name="check" size={14} class="place-check" />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {replyRunning && places.length > 1 && <p class="popover-note">You can switch places when the current turn finishes.</p>}
      {places.length === 0 && <McpPasteBox compact notFound={isNotFoundError(props.studioError)} onConnect={props.onConfigure} />}
      <div class="popover-separator" role="separator" />
      {chip.state === 'mismatch' && (
        <button type="button" class="popover-entry" disabled={props.checkingLogin} onClick={props.onCheckLogin}>
          <Icon name="refresh" size={14} />
          <span>{props.checkingLogin ? 'Checking Studio login…' : 'Check Studio login'}</span>
        </button>
      )}
      <button type="button" class="popover-entry" onClick={props.onLookAgain}>
        <Icon name="refresh" size={14} />
        <span>Look again</span>
      </button>
    </div>
  );
}

export function StudioChip(props: StudioPanelProps) {
  const [open, setOpen] = useState(false);
  const inside = usePopover<HTMLDivElement>(open, () => setOpen(false));
  const chip = chipModel(props);
  return (
    <div class="studio-chip-wrap" ref={inside}>
      <button
        type="button"
        class={`studio-chip chip-${chip.state}${chip.warning ? ' warning' : ''}`}
        title={chip.tooltip}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <ChipFace chip={chip} />
      </button>
      {open && <StudioPopover {...props} chip={chip} onClose={() => setOpen(false)} />}
    </div>
  );
}
