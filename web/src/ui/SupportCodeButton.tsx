import { Icon } from './Icon';
import { useCopy } from './copy';

/** Copies the support code of a refused request, for the user to quote to support. */
export function SupportCodeButton({ code }: { code: string }) {
  const { copied, copy } = useCopy();
  return (
    <button type="button" class="link-button support-code" title={code} onClick={() => copy(code)}>
      <Icon name={copied ? 'check' : 'copy'} size={14} />
      <span>{copied ? 'Copied' : 'Copy support code'}</span>
    </button>
  );
}
