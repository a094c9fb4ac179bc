// The top bar's Studio part (the chip and its popover, the upload-issue pill); left out while
// offline.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import { placesInUse } from '../../studio-panel/model';
import { StudioChip } from '../../studio-panel/StudioChip';
import { IssuePill } from '../../studio-panel/UploadIssue';
import { useApp } from '../hooks';
import { isBusy, isWorking, statusPill } from '../selectors';
import { useStudio } from './useStudio';
import { useUploadIssue } from './useUploadIssue';

export interface TopBarStudioParts {
  studioChip?: ComponentChildren;
  uploadIssue?: ComponentChildren;
}

export function useTopBarStudioParts(): TopBarStudioParts {
  const { view, actions } = useStudio();
  const s = useApp((state) => ({
    list: state.conversations.list,
    openId: state.conversations.openId,
    replyRunning: isBusy(state),
    pillShown: !state.conversations.offline && !state.conversations.loading && !isWorking(state),
  }));
  const status = useApp(statusPill);
  const inUse = useMemo(() => placesInUse(s.list, s.openId), [s.list, s.openId]);
  const issue = useUploadIssue();
  return {
    studioChip: (
      <StudioChip
        probing={view.probing}
        probed={view.probed}
        places={view.places}
        chosenId={view.chosenId}
        mismatch={view.mismatch}
        studioAccount={view.studioAccount}
        username={view.username}
        studioError={view.error}
        studioIssue={view.issue}
        inUse={inUse}
        replyRunning={s.replyRunning}
        checkingLogin={view.checkingLogin}
        onPick={actions.pick}
        onLookAgain={actions.lookAgain}
        onCheckLogin={actions.checkLogin}
        onConfigure={actions.configure}
      />
    ),
    uploadIssue: issue && s.pillShown ? <IssuePill issue={issue} statusLabel={status.label} statusTone={status.tone} /> : undefined,
  };
}
