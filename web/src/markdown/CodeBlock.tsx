import { Icon } from '../ui/Icon';
import { useCopy } from '../ui/copy';

export interface CodeBlockProps {
  /** The code's class name ("language-" + the first word of the fence's info), if any. */
  className?: string;
  code: string;
}

const LANGUAGE = /^language-([A-Za-z0-9_-]+)/;

/** A code block with a header naming its language and a Copy button; the code is shown unchanged. */
export function CodeBlock({ className, code }: CodeBlockProps) {
  const { copied, copy } = useCopy();
  const language = (className && LANGUAGE.exec(className)?.[1]) || 'text';
  return (
    <div class="md-code">
      <div class="md-code-head">
        <span class="md-code-lang">{language}</span>
        <button type="button" class="md-code-copy" onClick={() => copy(code)}>
          <Icon name={copied ? 'check' : 'copy'} size={14} />
          <span>{copied ? 'Copied' : 'Copy'}</span>
        </button>
      </div>
      <pre>
        <code class={className}>{code}</code>
      </pre>
    </div>
  );
}
