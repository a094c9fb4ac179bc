// The send of the feedback and report dialogs: one at a time; on success a toast and the dialog
// closes, on failure the error's sentence shows and the user can send again.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText, supportCodeOf } from '../cloud/errors';
import { SupportCodeButton } from '../ui/SupportCodeButton';
import { useToast } from '../ui/Toasts';

/** A failed send's sentence, with the support code of the request when it carried one. */
export interface SendFailure {
  text: string;
  supportCode?: string;
}

export interface DialogSend {
  sending: boolean;
  error: SendFailure | null;
  /** Runs `task`, which answers the success toast's text; ignored while a send runs. */
  send: (task: () => Promise<string>) => Promise<void>;
}

/** `afterFailure` follows the error's sentence: what the user can do next. */
export function useDialogSend(onClose: () => void, afterFailure: string): DialogSend {
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<SendFailure | null>(null);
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
    setError(null);
    try {
      const done = await task();
      if (!open.current) return;
      toast(done, 'success');
      onClose();
    } catch (failure) {
      if (!open.current) return;
      const supportCode = supportCodeOf(failure);
      setError({ text: `${errorText(failure)} ${afterFailure}`, ...(supportCode ? { supportCode } : {}) });
      setSending(false);
    }
  };
  return { sending, error, send };
}

export function SendFooter({
  sending,
  canSend,
  label,
  onCancel,
  onSend,
}: {
  sending: boolean;
  canSend: boolean;
  label: string;
  onCancel: () => void;
  onSend: () => void;
}) {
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

export function SendError({ error }: { error: SendFailure | null }) {
  return error ? (
    <div class="fb-failure">
      <p class="fb-error" role="alert">
        {error.text}
      </p>
      {error.supportCode && <SupportCodeButton code={error.supportCode} />}
    </div>
  ) : null;
}
