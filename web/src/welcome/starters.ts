// The example requests of the welcome screen. A starter only fills in the message.
import type { IconName } from '../ui/Icon';

export interface Starter {
  icon: IconName;
  title: string;
  description: string;
  prompt: string;
}

export const starters: readonly Starter[] = [
  {
    icon: 'box',
    title: 'Hero centerpiece asset',
    description: 'A gothic stone cathedral, a twin-stripe muscle car, or an armored fire dragon right in Studio.',
    prompt: 'Build a detailed gothic stone cathedral with twin bell towers, a rose window, flying buttresses, and carved arched doors.',
  },
  {
    icon: 'map',
    title: 'Fishing town island',
    description: 'A big island to play: a harbor town, docks and boats, and spots to catch fish and sell them.',
    prompt:
      'Build a big fishing town island to play: a harbor town with wooden docks and moored boats, a fish market and a rod shop, a lighthouse on the point, and fishing spots on the piers and rocky shores where players cast a line, catch fish and sell them at the market.',
  },
  {
    icon: 'user',
    title: 'Custom avatar character',
    description: 'A playable R15 knight character with layered armor, a hooded cloak, and a runic sword in Studio.',
    prompt:
      'Build a custom low-poly R15 knight character for Roblox with dark-steel and gold-trimmed armor, a weathered crimson hooded cloak, leather boots, and a glowing runic broadsword held in hand.',
  },
  {
    icon: 'film',
    title: 'A kick combo and a dance',
    description: "Moves for the player's avatar, from the Moves menu in Play.",
    prompt: "Make two moves for the player's avatar, played from the Moves menu in Play: a fast punch, punch, spinning kick combo, and a short victory dance.",
  },
];
