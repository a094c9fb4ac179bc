import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Icon, type IconName } from './Icon';
import { SupportCodeButton } from './SupportCodeButton';
import { uiTimings } from './timings';
import './ui.css';

export type ToastTone = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  supportCode?: string;
}

export type ShowToast = (text: string, tone?: ToastTone, supportCode?: string) => void;

const ToastContext = createContext<ShowToast>(() => {});

/** The function that shows a toast; every view gets it from the provider at the root. */
export function useToast(): ShowToast {
  return useContext(ToastContext);
}

const TONE_ICON: Record<ToastTone, IconName> = { error: 'alert-circle', success: 'check-circle', info: 'info' };

function ToastItem({ toast, onDismiss }: { toast: Toast; onDismiss: (id: number) => void }) {
  useEffect(() => {
    const timer = setTimeout(() => onDismiss(toast.id), toast.tone === 'error' ? uiTimings.errorToastMs : uiTimings.toastMs);
    return () => clearTimeout(timer);
  }, [toast.id, toast.tone, onDismiss]);
  return (
    <div class={`toast toast-${toast.tone}`}>
      <Icon name={TONE_ICON[toast.tone]} class="toast-icon" />
      <span class="toast-text">{toast.text}</span>
      {toast.supportCode && <SupportCodeButton code={toast.supportCode} />}
      <button type="button" class="icon-button toast-dismiss" aria-label="Dismiss" title="Dismiss" onClick={() => onDismiss(toast.id)}>
        <Icon name="x" size={14} />
      </button>
    </div>
  );
}

/** Holds the toasts above every view: the newest three, each leaving on its own. */
export function ToastProvider({ children }: { children?: ComponentChildren }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);

  const show = useCallback<ShowToast>((text, tone = 'info', supportCode) => {
    const toast: Toast = { id: nextId.current++, text, tone };
    if (supportCode) toast.supportCode = supportCode;
    setToasts((list) => [...list.slice(-(uiTimings.toastLimit - 1)), toast]);
  }, []);
  const dismiss = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  const value = useMemo(() => show, [show]);

  return (
    <ToastContext.Provider value={value}>
      {children}
      <div class="toasts" role="status" aria-live="polite">
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onDismiss={dismiss} />
        ))}
      </div>
    </ToastContext.Provider>
  );
}
