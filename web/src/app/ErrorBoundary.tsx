import { Component, type ComponentChildren } from 'preact';
import { reportCrash } from '../telemetry';
import { Icon } from '../ui/Icon';
import { storageKeys, writeSetting } from '../settings-storage';

/**
 * Reloads the window without reopening the conversation that was open: if something in it made
 * the window fall, a reload would only fall again.
 */
export function reloadWithoutConversation(): void {
  writeSetting(storageKeys.openConversation, null);
  window.location.reload();
}

interface State {
  error: unknown;
}

/** Around everything: a drawing error shows this screen, and nothing else of the interface. */
export class ErrorBoundary extends Component<{ children?: ComponentChildren; onReload?: () => void }, State> {
  override state: State = { error: null };

  static override getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('Unknown error') };
  }

  override componentDidCatch(error: unknown): void {
    reportCrash(error);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error instanceof Error ? error.message : String(error);
    const reload = this.props.onReload ?? reloadWithoutConversation;
    return (
      <div class="crash-screen" role="alert">
        <h1>Corvane hit a problem</h1>
        <pre class="crash-message">{message}</pre>
        <button type="button" class="btn btn-primary" onClick={reload}>
          <Icon name="refresh" />
          <span>Reload</span>
        </button>
      </div>
    );
  }
}
