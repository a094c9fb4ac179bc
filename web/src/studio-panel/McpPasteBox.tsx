// The box into which the user pastes Studio's MCP setup instructions when Studio is not found.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../cloud/errors';
import { isBlank } from '../format/text';
import './studio-panel.css';

export interface McpPasteBoxProps {
  /** Saves the pasted setup; rejects with the desktop side's sentence. */
  onConnect: (text: string) => Promise<void>;
  /** Studio's connector was not found: the box is open at first, and opens when this becomes true. */
  notFound?: boolean;
  compact?: boolean;
}

export const MCP_PASTE_PLACEHOLDER = 'Paste the JSON or command from Studio → Assistant Settings → MCP Servers → Setup instructions (or path to StudioMCP)';

export function McpPasteBox({ onConnect, notFound = false, compact = false }: McpPasteBoxProps) {
  const [open, setOpen] = useState(notFound);
  // The error can arrive while the box is drawn (after "Look again"): it opens then. A box the
  // user closed stays closed while the same error stands.
  useEffect(() => {
    if (notFound) setOpen(true);
  }, [notFound]);
  const [text, setText] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);

  if (!open) {
    return (
      <button type="button" class="link-button mcp-open" onClick={() => setOpen(true)}>
        Studio not detected? Paste MCP setup
      </button>
    );
  }

  const connect = async () => {
    if (saving || isBlank(text)) return;
    setSaving(true);
    setError('');
    try {
      await onConnect(text);
      setText('');
      setOpen(false);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div class={compact ? 'mcp-box compact' : 'mcp-box'}>
      <textarea
        class="mcp-input"
        rows={3}
        aria-label="MCP setup"
        placeholder={MCP_PASTE_PLACEHOLDER}
        value={text}
        onInput={(e) => {
          setText((e.currentTarget as HTMLTextAreaElement).value);
          if (error) setError('');
        }}
      />
      {error && (
        <p class="mcp-error" role="alert">
          {error}
        </p>
      )}
      <div class="mcp-actions">
        <button type="button" class="btn btn-primary btn-sm" disabled={saving || isBlank(text)} onClick={() => void connect()}>
          {saving ? 'Connecting…' : 'Connect'}
        </button>
        <button
          type="button"
          class="btn btn-sm"
          disabled={saving}
          onClick={() => {
            setOpen(false);
            setError('');
          }}
        >
          Cancel
        </button>
      </div>
    </div>
  );
}
