import type { ComponentChildren } from 'preact';
import type { Status } from './status';
import { Icon } from './Icon';
import { dragRegion } from './platform';
import './ui.css';

export interface TopBarProps {
  title: string;
  status: Status;
  /** The upload-issue pill, when the account has an upload issue; it stands in for the status. */
  uploadIssue?: ComponentChildren;
  sidebarShown: boolean;
  onShowSidebar: () => void;
  screenshotsShown: boolean;
  onToggleScreenshots: () => void;
  /** The Studio chip, when the controller gives one. */
  studioChip?: ComponentChildren;
}

export function TopBar(props: TopBarProps) {
  const { status } = props;
  const hasIssue = props.uploadIssue !== undefined && props.uploadIssue !== null && props.uploadIssue !== false;
  return (
    <header class="topbar" {...dragRegion}>
      {!props.sidebarShown && (
        <button type="button" class="icon-button" aria-label="Show sidebar" title="Show sidebar" onClick={props.onShowSidebar}>
          <Icon name="panel-left" />
        </button>
      )}
      <h1 class="topbar-title">{props.title}</h1>
      {!status.live &&
        (hasIssue ? (
          props.uploadIssue
        ) : (
          <span class={`status status-${status.tone}`}>
            <span class="status-dot" />
            <span class="status-label">{status.label}</span>
          </span>
        ))}
      <span class="topbar-spacer" {...dragRegion} />
      {props.studioChip}
      <button
        type="button"
        class="icon-button"
        aria-label="Studio screenshots"
        aria-pressed={props.screenshotsShown}
        title={props.screenshotsShown ? 'Hide Studio screenshots' : 'Show Studio screenshots'}
        onClick={props.onToggleScreenshots}
      >
        <Icon name="panel-right" />
      </button>
    </header>
  );
}
