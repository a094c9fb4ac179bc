import { invoke } from '../desktop';
import { privacyPolicyUrl, termsOfServiceUrl } from '../settings';

export interface SignInScreenProps {
  checking: boolean;
  signingIn: boolean;
  error: string;
  onSignIn: () => void;
}

function openExternal(e: Event, url: string): void {
  e.preventDefault();
  invoke('plugin:opener|open_url', { url }).catch(() => {});
}

function Mark({ size }: { size: number }) {
  const radius = Math.round(size * 0.28);
  return (
    <svg class="brand-mark" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <defs>
        <linearGradient id="signin-mark-gradient" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#ff9a3c" />
          <stop offset="1" stop-color="#e5383b" />
        </linearGradient>
      </defs>
      <rect width="24" height="24" rx={(radius * 24) / size} fill="#000" />
      <path d="M15.5 7.5a6 6 0 1 0 0 9" fill="none" stroke="#f4f4f6" stroke-width="2.4" stroke-linecap="round" />
      <circle cx="16.5" cy="12" r="2.6" fill="url(#signin-mark-gradient)" />
    </svg>
  );
}

export function SignInScreen({ checking, signingIn, error, onSignIn }: SignInScreenProps) {
  const label = checking ? 'Checking sign-in…' : signingIn ? 'Waiting for Roblox…' : 'Sign in with Roblox';
  return (
    <main class="signin">
      <div class="signin-card">
        <Mark size={44} />
        <h1>Build Roblox games by describing them</h1>
        <p class="signin-lead">
          Corvane plans your game with you, makes its world, items, characters, screens and gameplay, and builds it in
          your own Roblox Studio.
        </p>
        <ol class="signin-steps">
          <li>
            <strong>Sign in with Roblox.</strong> Corvane uploads what it builds to your account (or any Roblox Group you
            select).
          </li>
          <li>
            <strong>Open Roblox Studio</strong> on this computer and{' '}
            <strong>Enable Studio as MCP server through Assistant Settings</strong>.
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
          Eligible new accounts start with <strong>200 free credits ($2.00)</strong> (one starter grant per device) to
          build a Small or Medium map or custom 3D assets right in Studio. Top up or redeem a promo code anytime to unlock
          Large worlds.
        </p>
        <p class="signin-links">
          <a href={privacyPolicyUrl} onClick={(e) => openExternal(e, privacyPolicyUrl)}>
            Privacy Policy
          </a>
          {' · '}
          <a href={termsOfServiceUrl} onClick={(e) => openExternal(e, termsOfServiceUrl)}>
            Terms of Service
          </a>
        </p>
      </div>
    </main>
  );
}
