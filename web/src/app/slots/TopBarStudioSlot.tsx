// The top bar's Studio part (the chip and its popover, the upload-issue pill); left out while
// offline.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import {
  checkStudioLogin,
  configureStudioMcp,
  hasLoginMismatch,
  lookAgain,
  pickPlace,
  studioErrorText,
  studioIssueText,
  studioPlaces,
  usernameOf,
} from '../../studio-panel/controller';
import { placesInUse } from '../../studio-panel/model';
import { StudioChip } from '../../studio-panel/StudioChip';
import { IssuePill } from '../../studio-panel/UploadIssue';
import { useApp, useAppContext } from '../hooks';
import { isBusy, isWorking, statusPill } from '../selectors';
import { useUploadIssue } from './useUploadIssue';

export interface TopBarStudioParts {
  studioChip?: ComponentChildren;
  uploadIssue?: ComponentChildren;
}

export function useTopBarStudioParts(): TopBarStudioParts {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    probing: state.studio.probing,
    probed: state.studio.probed,
    places: studioPlaces(state),
    chosenId: state.studio.chosenPlace,
    mismatch: hasLoginMismatch(state),
    studioAccount: state.account.studioAccount,
    username: usernameOf(state),
    studioError: studioErrorText(state),
    studioIssue: studioIssueText(state),
    list: state.conversations.list,
    openId: state.conversations.openId,
    replyRunning: isBusy(state),
    checkingLogin: state.studio.checkingLogin,
    pillShown: !state.conversations.offline && !state.conversations.loading && !isWorking(state),
  }));
  const status = useApp(statusPill);
  const inUse = useMemo(() => placesInUse(s.list, s.openId), [s.list, s.openId]);
  const issue = useUploadIssue();
  return {
    studioChip: (
      <StudioChip
        probing={s.probing}
        probed={s.probed}
        places={s.places}
        chosenId={s.chosenId}
        mismatch={s.mismatch}
        studioAccount={s.studioAccount}
        username={s.username}
        studioError={s.studioError}
        studioIssue={s.studioIssue}
        inUse={inUse}
        replyRunning={s.replyRunning}
        checkingLogin={s.checkingLogin}
        onPick={(place) => void pickPlace(ctx, place)}
        onLookAgain={() => lookAgain(ctx)}
        onCheckLogin={() => checkStudioLogin(ctx)}
        onConfigure={(text) => configureStudioMcp(ctx, text)}
      />
    ),
    uploadIssue: issue && s.pillShown ? <IssuePill issue={issue} statusLabel={status.label} statusTone={status.tone} /> : undefined,
  };
}
