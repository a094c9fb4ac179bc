// The top of the interface: the sign-in screen while signed out, else the signed-in window.
import { useEffect, useState } from 'preact/hooks';
import { setSessionExpiredHandler } from '../cloud/core';
import { errorText, supportCodeOf } from '../cloud/errors';
import { SignInScreen } from '../signin/SignInScreen';
import { useSignIn } from '../signin/useSignIn';

interface Notice {
  text: string;
  supportCode?: string;
}

export function Root() {
  const account = useSignIn();
  const [notice, setNotice] = useState<Notice | null>(null);
  const { resetSignedOut } = account;

  useEffect(() => {
    setSessionExpiredHandler(resetSignedOut);
    return () => setSessionExpiredHandler(() => {});
  }, [resetSignedOut]);

  if (!account.user) {
    return (
      <SignInScreen
        checking={account.checking}
        signingIn={account.signingIn}
        error={account.error}
        onSignIn={account.signIn}
      />
    );
  }

  const onSignOut = () => {
    setNotice(null);
    account.signOut().catch((failure: unknown) => {
      setNotice({ text: `Could not sign out. ${errorText(failure)}`, supportCode: supportCodeOf(failure) });
    });
  };

  return (
    <div class="app">
      <header class="account-bar">
        <span class="account-name">{String(account.user.username ?? '')}</span>
        <button type="button" class="btn" onClick={onSignOut}>
          Sign out
        </button>
      </header>
      {notice ? (
        <p class="notice notice-error" role="alert">
          {notice.text}
          {notice.supportCode ? <span class="support-code"> {notice.supportCode}</span> : null}
        </p>
      ) : null}
    </div>
  );
}
