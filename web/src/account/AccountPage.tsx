// The account page of the settings: who is signed in, since when, upload permission, credits,
// and sign-out.
import { useEffect, useState } from 'preact/hooks';
import { useCloud } from '../cloud/holder';
import { formatUnits } from '../format/format';
import { useOpenExternal } from '../markdown/open-external';
import { Icon } from '../ui/Icon';
import { fullDate, initialOf, monthAndYear, readProfile, type Profile } from './profile';

export interface AccountPageProps {
  userName: string;
  signingIn: boolean;
  onRedoSignIn: () => void;
  onSignOut: () => void;
  /** Available credits as shown, or none while unknown. */
  balance: number | undefined;
  onOpenCredits: () => void;
}

export const ACCOUNT_NOTE =
  'Corvane creates assets in your Roblox account or authorized Groups and works in the Studio place you choose. To add a Group later, sign out and sign in with Roblox again, then select that Group on Roblox’s permission page.';

/** The signed-in user's avatar while the page shows it; its local address is released after. */
function useAvatar(): string | null {
  const api = useCloud();
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let shown = true;
    let made: string | null = null;
    api.avatar().then(
      (address) => {
        if (!address) return;
        if (!shown) {
          URL.revokeObjectURL(address);
          return;
        }
        made = address;
        setUrl(address);
      },
      () => {},
    );
    return () => {
      shown = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, []);
  return url;
}

export function AccountPage({ userName, signingIn, onRedoSignIn, onSignOut, balance, onOpenCredits }: AccountPageProps) {
  const api = useCloud();
  const openExternal = useOpenExternal();
  const [profile, setProfile] = useState<Profile | null>(null);
  const avatar = useAvatar();
  // A picture that cannot be shown gives way to the initial.
  const [brokenAvatar, setBrokenAvatar] = useState<string | null>(null);

  useEffect(() => {
    let shown = true;
    api.profile().then(
      (answer) => shown && setProfile(readProfile(answer)),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  const displayName = profile?.display_name ?? userName;
  const handle = profile?.username ?? userName;
  // Granted only when the profile says so; an unknown permission shows how to grant it.
  const granted = profile?.roblox_uploads === true;

  return (
    <div class="account">
      <div class="account-head">
        {avatar && brokenAvatar !== avatar ? (
          <img class="account-avatar" src={avatar} alt="" onError={() => setBrokenAvatar(avatar)} />
        ) : (
          <span class="account-avatar account-initial" aria-hidden="true">
            {initialOf(displayName)}
          </span>
        )}
        <div class="account-names">
          <span class="account-display">{displayName}</span>
          <span class="account-handle">{handle === displayName ? 'Signed in with Roblox' : `@${handle}`}</span>
        </div>
        {profile?.profile_url && (
          <button type="button" class="btn btn-sm" onClick={() => openExternal(profile.profile_url!)}>
            View on Roblox
          </button>
        )}
      </div>
      <dl class="account-facts">
        {profile?.roblox_created_at !== undefined && (
          <div class="account-fact">
            <dt>On Roblox since</dt>
            <dd>{monthAndYear(profile.roblox_created_at)}</dd>
          </div>
        )}
        {profile && profile.corvane_since !== undefined && (
          <div class="account-fact">
            <dt>Using Corvane since</dt>
            <dd>{fullDate(profile.corvane_since)}</dd>
          </div>
        )}
        {profile && (
          <div class="account-fact">
            <dt>Uploads</dt>
            {granted ? (
              <dd class="account-uploads">
                <Icon name="check" size={14} class="account-ok" />
                <span>Corvane may upload what it builds to your account (and any Groups you selected on Roblox)</span>
              </dd>
            ) : (
              <dd class="account-uploads">
                <Icon name="warning" size={14} class="account-warn" />
                <span>
                  Not granted — click Redo sign-in, then select <b>{handle}</b> (and any <b>Group</b> you build in) on Roblox’s permission page
                </span>
                <button type="button" class="btn btn-sm" disabled={signingIn} onClick={onRedoSignIn}>
                  {signingIn ? 'Waiting for Roblox…' : 'Redo sign-in'}
                </button>
              </dd>
            )}
          </div>
        )}
        <div class="account-fact">
          <dt>Credits</dt>
          <dd class="account-credits">
            <Icon name="coins" size={14} />
            <span>{balance === undefined ? '…' : formatUnits(balance)}</span>
            <button type="button" class="link-button" onClick={onOpenCredits}>
              Buy credits
            </button>
          </dd>
        </div>
        {profile?.roblox_user_id && (
          <div class="account-fact">
            <dt>Roblox user ID</dt>
            <dd class="account-id">{profile.roblox_user_id}</dd>
          </div>
        )}
      </dl>
      <p class="account-note">{ACCOUNT_NOTE}</p>
      <button type="button" class="btn" onClick={onSignOut}>
        Sign out
      </button>
    </div>
  );
}
