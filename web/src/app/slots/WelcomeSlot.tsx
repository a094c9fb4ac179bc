// The welcome slot, shown when the open conversation has nothing to draw yet: the welcome screen
// with its checklist over the account, Studio and credits state, and the starters.
import { putStarter } from '../../conversation/controller';
import {
  checkStudioLogin,
  chosenListedPlace,
  configureStudioMcp,
  hasLoginMismatch,
  lookAgain,
  pickPlace,
  studioErrorText,
  studioIssueText,
  studioPlaces,
  usernameOf,
} from '../../studio-panel/controller';
import { WelcomeScreen } from '../../welcome/WelcomeScreen';
import { useApp, useAppContext } from '../hooks';
import { shownBalance } from '../selectors';
import { signIn } from '../steps/account';
import { openCredits } from '../steps/dialogs';

export function WelcomeSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    userName: usernameOf(state) ?? '',
    uploads: state.account.uploads,
    signingIn: state.account.signingIn,
    places: studioPlaces(state),
    chosen: chosenListedPlace(state),
    probed: state.studio.probed,
    error: studioErrorText(state),
    issue: studioIssueText(state),
    mismatch: hasLoginMismatch(state),
    studioUserName: state.account.studioAccount?.username ?? null,
    checkingLogin: state.studio.checkingLogin,
    balance: shownBalance(state),
  }));
  return (
    <WelcomeScreen
      userName={s.userName}
      uploads={s.uploads}
      signingIn={s.signingIn}
      studio={{
        places: s.places,
        chosen: s.chosen,
        probed: s.probed,
        error: s.error,
        issue: s.issue,
        mismatch: s.mismatch,
        studioUserName: s.studioUserName,
        checkingLogin: s.checkingLogin,
      }}
      balance={s.balance}
      onRedoSignIn={() => signIn(ctx)}
      onPickPlace={(place) => void pickPlace(ctx, place)}
      onLookAgain={() => lookAgain(ctx)}
      onCheckLogin={() => checkStudioLogin(ctx)}
      onConfigureMcp={(text) => configureStudioMcp(ctx, text)}
      onOpenCredits={() => openCredits(ctx)}
      onStarter={(prompt) => putStarter(ctx, prompt)}
    />
  );
}
