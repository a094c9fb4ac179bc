import { Icon } from '../ui/Icon';
import { fileChipIcon } from './links';

/** A local file named in agent text: shown, never opened. */
export function FileChip({ path, name, label }: { path: string; name: string; label: string }) {
  return (
    <span class="md-file-chip" title={name}>
      <Icon name={fileChipIcon(path)} size={14} />
      <span class="md-file-chip-label">{label}</span>
    </span>
  );
}
