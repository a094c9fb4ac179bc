// Which addresses of agent text become links, file chips or pictures. These rules are the only
// filter: the parser's own address check is off.
import { baseName } from '../format/format';
import type { IconName } from '../ui/Icon';

export type LinkTarget = { kind: 'link'; href: string } | { kind: 'file'; path: string; name: string } | { kind: 'text' };

const LINKABLE = /^(https?:|mailto:|file:)/i;
const FILE = /^file:/i;
const PICTURE = /^https:/i;

function filePath(address: string): string {
  try {
    const path = new URL(address).pathname;
    try {
      return decodeURIComponent(path);
    } catch {
      return path;
    }
  } catch {
    return address;
  }
}

export function linkTarget(href: string | null | undefined): LinkTarget {
  if (!href || !LINKABLE.test(href)) return { kind: 'text' };
  if (FILE.test(href)) {
    const path = filePath(href);
    return { kind: 'file', path, name: baseName(path) };
  }
  return { kind: 'link', href };
}

export function isShownPicture(src: string | null | undefined): src is string {
  return !!src && PICTURE.test(src);
}

export function fileChipIcon(path: string): IconName {
  if (/\.(png|jpe?g|webp|gif)$/i.test(path)) return 'image';
  if (/\.(luau|lua|py|ts|tsx|js|json|rbxlx?)$/i.test(path)) return 'file-code';
  if (/\.(md|txt)$/i.test(path)) return 'file-text';
  return 'file';
}
