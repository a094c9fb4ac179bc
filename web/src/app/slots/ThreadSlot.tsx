// The thread slot: the open conversation's blocks with the live label. The conversation view
// takes this slot's place with its full thread (activity, questions, ratings, scrolling).
import { MarkdownView } from '../../markdown/MarkdownView';
import type { Block } from '../../feed/types';
import { SupportCodeButton } from '../../ui/SupportCodeButton';
import { useApp } from '../hooks';
import { liveLabel, threadBlocks } from '../selectors';

function BlockView({ block }: { block: Block }) {
  switch (block.b) {
    case 'user':
      return <div class="thread-user">{block.text}</div>;
    case 'agent':
      return <MarkdownView text={block.text} class="md thread-agent" />;
    case 'note':
      return <p class={`thread-note thread-note-${block.tone}`}>{block.text}</p>;
    case 'err':
      return (
        <p class="thread-error" role="alert">
          {block.text}
          {block.supportCode && <SupportCodeButton code={block.supportCode} />}
        </p>
      );
    case 'activity':
      return (
        <ul class="thread-activity">
          {block.steps.map((step) => (
            <li key={step.key} class={step.state === 'active' ? 'active' : undefined}>
              {step.label}
            </li>
          ))}
        </ul>
      );
    default:
      return null;
  }
}

export function ThreadSlot() {
  const blocks = useApp(threadBlocks);
  const label = useApp(liveLabel);
  return (
    <div class="thread" role="log" aria-label="Conversation">
      <div class="thread-content">
        {blocks.map((block) => (
          <BlockView key={block.key} block={block} />
        ))}
        {label && (
          <p class="thread-live" role="status">
            <span class="status-dot live" />
            {label}
          </p>
        )}
      </div>
    </div>
  );
}
