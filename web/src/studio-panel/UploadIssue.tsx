// The notices of an upload problem: the pill in the top bar with its popover, and the callout
// above the thread, above the composer of a paused project, or under a question card's style.
import { useState } from 'preact/hooks';
import type { Tone } from '../ui/status';
import { Icon } from '../ui/Icon';
import { usePopover } from '../ui/popover';
import './studio-panel.css';
import { issuePillLabel, type UploadIssue } from './model';

function name(issue: UploadIssue): string {
  return issue.username || 'your account';
}

function MissingUploadsPopover({ issue }: { issue: Extract<UploadIssue, { kind: 'missing_uploads' }> }) {
  const user = name(issue);
  return (
    <>
      <h3 class="popover-heading">Asset upload permission needed</h3>
      <p class="popover-text">
        {issue.unselected
          ? 'Your last sign-in finished without selecting an account on Roblox’s permission screen.'
          : 'Corvane needs your permission on Roblox before it can upload Low-poly meshes and textures to your account.'}
      </p>
      <ol class="issue-steps">
        <li>
          Click <b>Redo Roblox sign-in</b> below.
        </li>
        <li>
          On Roblox’s permission page, click <b>Select</b> next to <b>{user}</b> so it says <b>1 Selected</b> — and if you build in a group-owned game, also
          select your <b>Roblox Group</b>.
        </li>
        <li>
          Click <b>Continue</b> / <b>Confirm</b> to approve.
        </li>
      </ol>
      <p class="issue-footnote">
        <b>Blocky</b> builds work right now without upload permission; <b>Low-poly</b> builds require it.
      </p>
      {issue.error && (
        <p class="issue-error" role="alert">
          {issue.error}
        </p>
      )}
      <button type="button" class="btn btn-primary btn-sm" disabled={issue.signingIn} onClick={issue.fix}>
        {issue.signingIn ? 'Waiting for Roblox…' : 'Redo Roblox sign-in'}
      </button>
    </>
  );
}

function MismatchPopover({ issue, close }: { issue: Extract<UploadIssue, { kind: 'studio_mismatch' }>; close: () => void }) {
  const user = name(issue);
  const signedOut = issue.studioLogin === 'signed out';
  return (
    <>
      <h3 class="popover-heading">{signedOut ? 'Roblox Studio is signed out' : 'Different Roblox login in Studio'}</h3>
      <p class="popover-text">
        {signedOut ? (
          <>
            Corvane is signed into <b>{user}</b>, while Roblox Studio is not signed into a Roblox account. Private uploaded meshes only load when Studio is
            signed into <b>{user}</b>.
          </>
        ) : (
          <>
            Corvane is signed into <b>{user}</b>, while Roblox Studio is signed into <b>{issue.studioLogin}</b>. Private uploaded meshes only load when both use
            the same Roblox account.
          </>
        )}
      </p>
      <ol class="issue-steps">
        <li>
          Sign into <b>{user}</b> in Roblox Studio
          {!signedOut && (
            <>
              {' '}
              (or switch Corvane to <b>{issue.studioLogin}</b> in Account settings)
            </>
          )}
          .
        </li>
        <li>
          Click <b>Check Studio login</b> below once both match.
        </li>
      </ol>
      <p class="issue-footnote">
        <b>Blocky</b> builds work right now; <b>Low-poly</b> builds require matching logins.
      </p>
      <div class="issue-actions">
        <button type="button" class="btn btn-primary btn-sm" disabled={issue.checking} onClick={issue.fix}>
          <Icon name="refresh" size={14} />
          <span>{issue.checking ? 'Checking…' : 'Check Studio login'}</span>
        </button>
        {issue.accountSettings && (
          <button
            type="button"
            class="btn btn-sm"
            onClick={() => {
              close();
              issue.accountSettings?.();
            }}
          >
            Account settings
          </button>
        )}
      </div>
    </>
  );
}

export interface IssuePillProps {
  issue: UploadIssue;
  /** The status the pill stands in for: its label and colour. */
  statusLabel: string;
  statusTone: Tone;
}

/** In the top bar in place of the status while there is an upload issue. */
export function IssuePill({ issue, statusLabel, statusTone }: IssuePillProps) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  const inside = usePopover<HTMLDivElement>(open, close);
  return (
    <div class="issue-pill-wrap" ref={inside}>
      <button
        type="button"
        class={`issue-pill status status-${statusTone}`}
        title="Click for instructions on how to fix this"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon name="warning" size={14} />
        <span class="pill-label">{issuePillLabel(issue, statusLabel)}</span>
        <Icon name="info" size={14} />
      </button>
      {open && (
        <div
          class="issue-popover popover"
          role="dialog"
          aria-label={issue.kind === 'missing_uploads' ? 'Asset upload permission needed' : 'Roblox Studio login'}
        >
          {issue.kind === 'missing_uploads' ? <MissingUploadsPopover issue={issue} /> : <MismatchPopover issue={issue} close={close} />}
        </div>
      )}
    </div>
  );
}

export type CalloutForm = 'banner' | 'paused_project' | 'style_question';

export interface IssueCalloutProps {
  issue: UploadIssue;
  form: CalloutForm;
}

function MissingUploadsCallout({ issue, form }: { issue: Extract<UploadIssue, { kind: 'missing_uploads' }>; form: CalloutForm }) {
  const user = name(issue);
  const heading =
    form === 'style_question'
      ? 'Low poly (asset upload) needs Roblox upload permission'
      : form === 'paused_project'
        ? 'Low-poly project paused — Roblox upload permission needed'
        : 'Asset upload permission needed for Low-poly builds';
  return (
    <>
      <div class="callout-body">
        <strong class="callout-heading">{heading}</strong>
        <p class="callout-text">
          Click <b>Redo sign-in</b>, then on Roblox’s permission page click <b>Select</b> next to <b>{user}</b> (and your <b>Roblox Group</b> if building in a
          group game) before approving.
          {form !== 'paused_project' && (
            <>
              {' '}
              <b>Blocky</b> builds work right now without it.
            </>
          )}
        </p>
        {issue.error && (
          <p class="issue-error" role="alert">
            {issue.error}
          </p>
        )}
      </div>
      <div class="callout-actions">
        <button type="button" class="btn btn-primary btn-sm" disabled={issue.signingIn} onClick={issue.fix}>
          {issue.signingIn ? 'Waiting for Roblox…' : 'Redo sign-in'}
        </button>
      </div>
    </>
  );
}

function MismatchCallout({ issue, form }: { issue: Extract<UploadIssue, { kind: 'studio_mismatch' }>; form: CalloutForm }) {
  const user = name(issue);
  const signedOut = issue.studioLogin === 'signed out';
  const r = signedOut ? 'Studio is signed out' : `Studio is signed into ${issue.studioLogin}`;
  const heading =
    form === 'style_question'
      ? `Low poly (asset upload) disabled — ${r}`
      : form === 'paused_project'
        ? `Low-poly project paused — ${r}`
        : signedOut
          ? `Roblox Studio is signed out (Corvane is signed into ${user})`
          : `Roblox Studio is signed into ${issue.studioLogin} instead of ${user}`;
  return (
    <>
      <div class="callout-body">
        <strong class="callout-heading">{heading}</strong>
        <p class="callout-text">
          {signedOut ? (
            <>
              Private Low-poly meshes uploaded to <b>{user}</b> cannot load while Studio is signed out.{' '}
            </>
          ) : (
            <>
              Private Low-poly meshes uploaded to <b>{user}</b> cannot load in <b>{issue.studioLogin}</b>’s Studio.{' '}
            </>
          )}
          Sign into <b>{user}</b> in Roblox Studio and click <b>Check login</b>
          {issue.accountSettings && !signedOut && ' (or switch accounts in Settings)'}.
          {form !== 'paused_project' && (
            <>
              {' '}
              <b>Blocky</b> builds still work right now.
            </>
          )}
        </p>
      </div>
      <div class="callout-actions">
        <button type="button" class="btn btn-sm" disabled={issue.checking} onClick={issue.fix}>
          <Icon name="refresh" size={14} />
          <span>{issue.checking ? 'Checking…' : 'Check login'}</span>
        </button>
        {issue.accountSettings && (
          <button type="button" class="btn btn-sm" onClick={issue.accountSettings}>
            Settings
          </button>
        )}
      </div>
    </>
  );
}

/** The upload issue explained where it matters, in one of three forms. */
export function IssueCallout({ issue, form }: IssueCalloutProps) {
  return (
    <div class={`issue-callout callout-${form}`} role="note">
      <Icon name="info" size={16} class="callout-icon" />
      {issue.kind === 'missing_uploads' ? <MissingUploadsCallout issue={issue} form={form} /> : <MismatchCallout issue={issue} form={form} />}
    </div>
  );
}
