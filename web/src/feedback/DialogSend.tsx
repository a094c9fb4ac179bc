// The send of the feedback and report dialogs: one at a time; on success a toast and the dialog
// closes, on failure the error's sentence shows and the user can send again.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../cloud/errors';
import { useToast } from '../ui/Toasts';

export interface DialogSend {
  sending: boolean;
  error: string;
  /** Runs `task`, which answers the success toast's text; ignored while a send runs. */
  send: (task: () => Promise<string>) => Promise<void>;
}

/** `afterFailure` follows the error's sentence: what the user can do next. */
export function useDialogSend(onClose: () => void, afterFailure: string): DialogSend {
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  // A dialog closed meanwhile (the user signed out, and it closed with the account) says nothing.
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );
  const send = async (task: () => Promise<string>) => {
    if (sending) return;
    setSending(true);
    setError('');
    try {
      const done = await task();
      if (!open.current) return;
      toast(done, 'success');
      onClose();
    } catch (failure) {
      if (!open.current) return;
      setError(`${errorText(failure)} ${afterFailure}`);
      setSending(false);
    }
  };
  return { sending, error, send };
}

export function SendFooter({ sending, canSend, label, onCancel, onSend }: { sending: boolean; canSend: boolean; label: string; onCancel: () => void; onSend: () => void }) {
  return (
    <>
      <button type="button" class="btn" disabled={sending} onClick={onCancel}>
        Cancel
      </button>
      <button type="button" class="btn btn-primary" disabled={!canSend} onClick={onSend}>
        {sending ? 'Sending…' : label}
      </button>
    </>
  );
}

export function SendError({ error }: { error: string }) {
  return error ? (
    <p class="fb-error" role="alert">
      {error}
    </p>
  ) : null;
}
