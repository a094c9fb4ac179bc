// Request scopes: an optional "/" word in front of a request that narrows what the agent does.
import { firstLine } from '../format/text';
import { conversationLimits } from './limits';

export interface ScopeCommand {
  name: string;
  description: string;
}

export const scopeCommands: readonly ScopeCommand[] = [
  { name: 'asset', description: 'Create or revise standalone 3D assets and asset packs' },
  { name: 'avatar', description: 'Create or revise characters, clothing and accessories' },
  { name: 'scene', description: 'Build or revise an outdoor scene' },
  { name: 'interior', description: 'A building players walk into: its rooms, storeys and furniture, built with it' },
  { name: 'ui', description: 'Create or revise game screens' },
  { name: 'animate', description: 'Create or revise a character motion' },
  { name: 'gameplay', description: 'Add or revise game rules and scripts' },
  { name: 'revise', description: 'Change the current project' },
  { name: 'status', description: 'Summarize progress without building' },
];

export const SCOPE_NOTE = 'An optional scope for this request. Your project and conversation stay the same.';

/** The commands the menu offers for the whole text: "/" and no white space, some "/name" beginning with it. */
export function scopeMatches(text: string): readonly ScopeCommand[] {
  if (!text.startsWith('/') || /\s/.test(text)) return [];
  return scopeCommands.filter((c) => `/${c.name}`.startsWith(text));
}

/** The text once a command is chosen. */
export function chosenScopeText(command: ScopeCommand): string {
  return `/${command.name} `;
}

const LEADING_SCOPE = /^\/[a-z]+\s+/i;

export const CONVERSATION_NAME_MAX = conversationLimits.conversationNameMax;

/** Name of a conversation created by its first message: the first line, without a scope word. */
export function conversationName(text: string): string {
  return firstLine(text.replace(LEADING_SCOPE, ''), CONVERSATION_NAME_MAX);
}
