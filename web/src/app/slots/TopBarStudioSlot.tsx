// The top bar's Studio part (the chip and its popover, the upload-issue pill); left out while
// offline. The Studio panel fills it.
import type { ComponentChildren } from 'preact';

export interface TopBarStudioParts {
  studioChip?: ComponentChildren;
  uploadIssue?: ComponentChildren;
}

export function useTopBarStudioParts(): TopBarStudioParts {
  return {};
}
