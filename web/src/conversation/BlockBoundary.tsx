// Around each block of the thread: a block that fails to draw shows a short note in its place,
// and the rest of the thread and the window stay.
import { Component, type ComponentChildren } from 'preact';
import { reportCrash } from '../telemetry';
import { Icon } from '../ui/Icon';

export const BLOCK_FAILED = 'This part of the conversation can’t be shown.';

interface State {
  failed: boolean;
}

export class BlockBoundary extends Component<{ children?: ComponentChildren }, State> {
  override state: State = { failed: false };

  static override getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    reportCrash(error);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div class="thread-note note-warning">
        <Icon name="warning" size={14} />
        <span>{BLOCK_FAILED}</span>
      </div>
    );
  }
}
