import type { ComponentChildren } from 'preact';
import { Icon, type IconName } from '../ui/Icon';
import type { CalloutKind } from './parser';

const CALLOUTS: Record<CalloutKind, { title: string; icon: IconName; tone?: 'success' | 'warning' | 'danger' }> = {
  note: { title: 'Note', icon: 'info' },
  tip: { title: 'Tip', icon: 'check-circle', tone: 'success' },
  important: { title: 'Important', icon: 'alert-circle' },
  warning: { title: 'Warning', icon: 'warning', tone: 'warning' },
  caution: { title: 'Caution', icon: 'warning', tone: 'danger' },
};

export function Callout({ kind, children }: { kind: CalloutKind; children?: ComponentChildren }) {
  const { title, icon, tone } = CALLOUTS[kind];
  return (
    <div class={`md-callout md-callout-${kind}`} role="note" data-tone={tone}>
      <div class="md-callout-title">
        <Icon name={icon} />
        <span>{title}</span>
      </div>
      <div class="md-callout-body">{children}</div>
    </div>
  );
}
