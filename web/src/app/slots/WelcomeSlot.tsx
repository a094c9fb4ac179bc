// The welcome slot, shown when the open conversation has nothing to draw yet: the welcome screen
// with its checklist over the account, Studio and credits state, and the starters.
import { putStarter } from '../../conversation/controller';
import { WelcomeScreen } from '../../welcome/WelcomeScreen';
import { useApp, useAppContext } from '../hooks';
import { shownBalance } from '../selectors';
import { signIn } from '../steps/account';
import { openCredits } from '../steps/dialogs';
import { useStudio } from './useStudio';

export function WelcomeSlot() {
  const ctx = useAppContext();
  const { view, actions } = useStudio();
  const s = useApp((state) => ({
    uploads: state.account.uploads,
    signingIn: state.account.signingIn,
    balance: shownBalance(state),
  }));
  return (
    <WelcomeScreen
      userName={view.username ?? ''}
      uploads={s.uploads}
      signingIn={s.signingIn}
      studio={{
        places: view.places,
        chosen: view.chosen,
        probed: view.probed,
        error: view.error,
        issue: view.issue,
        mismatch: view.mismatch,
        studioUserName: view.studioAccount?.username ?? null,
        checkingLogin: view.checkingLogin,
      }}
      balance={s.balance}
      onRedoSignIn={() => signIn(ctx)}
      onPickPlace={actions.pick}
      onLookAgain={actions.lookAgain}
      onCheckLogin={actions.checkLogin}
      onConfigureMcp={actions.configure}
      onOpenCredits={() => openCredits(ctx)}
      onStarter={(prompt) => putStarter(ctx, prompt)}
    />
  );
}
