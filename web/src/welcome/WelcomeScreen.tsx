// The first screen of a new conversation: what Corvane builds, the getting-started checklist,
// and example requests that only fill in the message.
import { BrandMark } from '../ui/BrandMark';
import { Icon } from '../ui/Icon';
import { Checklist, type ChecklistProps } from './Checklist';
import { starters } from './starters';
import './welcome.css';

export interface WelcomeScreenProps extends ChecklistProps {
  /** Puts the prompt into the composer and focuses it; nothing is sent. */
  onStarter: (prompt: string) => void;
}

export function WelcomeScreen(props: WelcomeScreenProps) {
  return (
    <div class="welcome">
      <div class="welcome-inner">
        <div class="welcome-head">
          <BrandMark size={44} />
          <h1 class="welcome-title">What will you build?</h1>
          <p class="welcome-lead">Build asset packs, full maps, characters, UI, and gameplay scripts.</p>
        </div>
        <Checklist {...props} />
        <div class="starters">
          {starters.map((starter) => (
            <button type="button" key={starter.title} class="starter" onClick={() => props.onStarter(starter.prompt)}>
              <span class="starter-icon">
                <Icon name={starter.icon} size={16} />
              </span>
              <span class="starter-title">{starter.title}</span>
              <span class="starter-description">{starter.description}</span>
            </button>
          ))}
        </div>
        <p class="welcome-note">An example only fills in the message. Nothing runs until you send it.</p>
      </div>
    </div>
  );
}
