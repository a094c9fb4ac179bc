import { useDesktop, type DesktopApi } from '../desktop';
import { privacyPolicyUrl, termsOfServiceUrl } from '../build-constants';
import { BrandMark } from '../ui/BrandMark';

export interface SignInScreenProps {
  checking: boolean;
  signingIn: boolean;
  error: string;
  onSignIn: () => void;
}

function openExternal(desktop: DesktopApi, e: Event, url: string): void {
  e.preventDefault();
  desktop.openUrl(url).catch(() => {});
}

export function SignInScreen({ checking, signingIn, error, onSignIn }: SignInScreenProps) {
  const desktop = useDesktop();
  const label = checking ? 'Checking sign-in…' : signingIn ? 'Waiting for Roblox…' : 'Sign in with Roblox';
  return (
    <main class="signin">
      <div class="signin-card">
        <BrandMark size={44} />
        <h1>Build Roblox games by describing them</h1>
        <p class="signin-lead">
          Corvane plans your game with you, makes its world, items, characters, screens and gameplay, and builds it in your own Roblox Studio.
        </p>
        <ol class="signin-steps">
          <li>
            <strong>Sign in with Roblox.</strong> Corvane uploads what it builds to your account (or any Roblox Group you select).
          </li>
          <li>
            <strong>Open Roblox Studio</strong> on this computer and <strong>Enable Studio as MCP server through Assistant Settings</strong>.
          </li>
          <li>
            <strong>Describe what to build.</strong> Corvane asks what it needs to know, then builds it while you watch.
          </li>
        </ol>
        {error ? (
          <p class="signin-error" role="alert">
            {error}
          </p>
        ) : null}
        <button type="button" class="btn btn-primary signin-button" disabled={checking || signingIn} onClick={onSignIn}>
          {label}
        </button>
        <p class="signin-fine">
          Eligible new accounts start with <strong>200 free credits ($2.00)</strong> (one starter grant per device) to build a Small or Medium map or custom 3D
          assets right in Studio. Top up or redeem a promo code anytime to unlock Large worlds.
        </p>
        <p class="signin-links">
          <a href={privacyPolicyUrl} onClick={(e) => openExternal(desktop, e, privacyPolicyUrl)}>
            Privacy Policy
          </a>
          {' · '}
          <a href={termsOfServiceUrl} onClick={(e) => openExternal(desktop, e, termsOfServiceUrl)}>
            Terms of Service
          </a>
        </p>
      </div>
    </main>
  );
}
