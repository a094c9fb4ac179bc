// "Getting started": the Roblox account, Roblox Studio and credits, each done or to do, with the
// step that gets it done.
import type { ComponentChildren } from 'preact';
import { formatCredits } from '../format/format';
import { McpPasteBox } from '../studio-panel/McpPasteBox';
import { isNotFoundError, placeLabel, type StudioPlace } from '../studio-panel/model';
import { Icon, type IconName } from '../ui/Icon';

export interface ChecklistStudio {
  places: readonly StudioPlace[];
  /** The chosen place when it is listed. */
  chosen: StudioPlace | null;
  /** The first listing has finished. */
  probed: boolean;
  error: string | null;
  issue: string | null;
  /** Studio is signed into another Roblox account than Corvane. */
  mismatch: boolean;
  studioUserName: string | null;
  checkingLogin: boolean;
}

export interface ChecklistBalance {
  available_units?: number;
  overdraft_units?: number;
}

export interface ChecklistProps {
  userName: string;
  uploads: boolean;
  signingIn: boolean;
  studio: ChecklistStudio;
  balance: ChecklistBalance | null | undefined;
  onRedoSignIn: () => void;
  onPickPlace: (place: StudioPlace) => void;
  onLookAgain: () => void;
  onCheckLogin: () => void;
  onConfigureMcp: (text: string) => Promise<void>;
  onOpenCredits: () => void;
}

function Row({
  done,
  icon,
  title,
  children,
  action,
}: {
  done: boolean;
  icon: IconName;
  title: string;
  children: ComponentChildren;
  action?: ComponentChildren;
}) {
  return (
    <li class={done ? 'check-row done' : 'check-row'}>
      <span class="check-mark">
        <Icon name={done ? 'check' : icon} size={14} />
        <span class="check-mark-text">{done ? 'Done' : 'To do'}</span>
      </span>
      <div class="check-body">
        <span class="check-title">{title}</span>
        <div class="check-text">{children}</div>
      </div>
      {action !== undefined && <div class="check-action">{action}</div>}
    </li>
  );
}

function AccountRow({ userName, uploads, signingIn, onRedoSignIn }: ChecklistProps) {
  const user = <b>{userName}</b>;
  return (
    <Row
      done={uploads}
      icon="user"
      title="Your Roblox account"
      action={
        uploads ? undefined : (
          <button type="button" class="btn btn-sm" disabled={signingIn} onClick={onRedoSignIn}>
            {signingIn ? 'Waiting for Roblox…' : 'Redo sign-in'}
          </button>
        )
      }
    >
      {uploads ? (
        <>
          Signed in as {user} with asset upload permission. Building in a group game? Sign out in Account settings and sign in again to also select your{' '}
          <b>Group</b> on Roblox.
        </>
      ) : (
        <>
          Signed in as {user} without asset upload permission. Click <b>Redo sign-in</b>, then on Roblox’s permission page click <b>Select</b> next to {user}{' '}
          (and any <b>Roblox Group</b> you build in) before approving. <b>Blocky</b> builds already work; <b>Low-poly</b> builds require this.
        </>
      )}
    </Row>
  );
}

function StudioText({ userName, studio }: ChecklistProps) {
  const user = <b>{userName}</b>;
  const chosen = studio.chosen;
  if (chosen && studio.mismatch) {
    return (
      <>
        Connected to <b>{placeLabel(chosen).name}</b>, but Studio is signed into{' '}
        <b>{studio.studioUserName ? `@${studio.studioUserName}` : 'another Roblox account'}</b> instead of {user}. Sign into {user} in Studio for Low-poly
        builds (Blocky builds still work).
      </>
    );
  }
  if (chosen) {
    return (
      <>
        Building in <b>{placeLabel(chosen).name}</b>. Corvane works in this place while you watch.
      </>
    );
  }
  if (!studio.probed) return <>Looking for Roblox Studio…</>;
  if (isNotFoundError(studio.error)) {
    return (
      <>
        Corvane couldn’t find Roblox Studio’s MCP connector automatically. Open a place in Roblox Studio and click <b>Look again</b> — or paste the JSON/command
        from Studio’s <b>Assistant Settings → MCP Servers → Setup instructions</b>.
      </>
    );
  }
  if (studio.issue === 'auth_rejected') {
    return (
      <>
        Roblox Studio rejected the MCP connection after a recent Studio update. <b>Fully quit and reopen Roblox Studio</b>, open a place, make sure{' '}
        <b>Enable Studio as MCP server</b> is on, then click <b>Look again</b>.
      </>
    );
  }
  if (studio.places.length > 0) return <>Choose the place to build in:</>;
  return (
    <>
      Open a place in Roblox Studio (not just the Start screen), make sure <b>Enable Studio as MCP server</b> is on in <b>Assistant Settings → MCP Servers</b>{' '}
      (try toggling it off and on), then click <b>Look again</b>.
    </>
  );
}

function StudioRow(props: ChecklistProps) {
  const { studio } = props;
  const chosen = studio.chosen;
  let action: ComponentChildren;
  if (chosen && studio.mismatch) {
    action = (
      <button type="button" class="btn btn-sm" disabled={studio.checkingLogin} onClick={props.onCheckLogin}>
        <Icon name="refresh" size={14} />
        <span>{studio.checkingLogin ? 'Checking…' : 'Check login'}</span>
      </button>
    );
  } else if (!chosen && studio.probed) {
    action = (
      <button type="button" class="btn btn-sm" onClick={props.onLookAgain}>
        <Icon name="refresh" size={14} />
        <span>Look again</span>
      </button>
    );
  }
  return (
    <Row done={chosen !== null && !studio.mismatch} icon="plug" title="Roblox Studio" action={action}>
      <StudioText {...props} />
      {!chosen && studio.places.length > 0 && (
        <div class="check-places">
          {studio.places.map((place) => (
            <button type="button" key={place.id} class="btn btn-sm check-place" onClick={() => props.onPickPlace(place)}>
              {placeLabel(place).name}
            </button>
          ))}
        </div>
      )}
      {!chosen && studio.probed && studio.places.length === 0 && <McpPasteBox onConnect={props.onConfigureMcp} notFound={isNotFoundError(studio.error)} />}
    </Row>
  );
}

function CreditsRow({ balance, onOpenCredits }: ChecklistProps) {
  const units = typeof balance?.available_units === 'number' && Number.isFinite(balance.available_units) ? balance.available_units : undefined;
  const overdraft = typeof balance?.overdraft_units === 'number' && balance.overdraft_units > 0;
  let text: ComponentChildren;
  if (units === undefined) {
    text = (
      <>
        Eligible new accounts start with <b>200 free credits ($2.00)</b> (one starter grant per device) to build a Small or Medium map or custom 3D hero assets
        right in Studio.
      </>
    );
  } else if (units <= 0) {
    text = (
      <>
        You have <b>{formatCredits(units)}</b>. Buy credits or redeem a promo code to start building.
      </>
    );
  } else {
    text = (
      <>
        You have <b>{formatCredits(units)}</b>
        {units === 200 && !overdraft ? ' (free starter credits)' : ''}. Build a Small or Medium map, custom hero assets, or top up anytime for Large multi-zone
        worlds.
      </>
    );
  }
  return (
    <Row
      done={units !== undefined && units > 0}
      icon="coins"
      title="Credits"
      action={
        <button type="button" class="btn btn-sm" onClick={onOpenCredits}>
          How credits work
        </button>
      }
    >
      {text}
    </Row>
  );
}

export function Checklist(props: ChecklistProps) {
  return (
    <section class="checklist" aria-labelledby="checklist-title">
      <h2 class="checklist-title" id="checklist-title">
        Getting started
      </h2>
      <ol class="check-rows">
        <AccountRow {...props} />
        <StudioRow {...props} />
        <CreditsRow {...props} />
      </ol>
    </section>
  );
}
