// The signed-in account's upload issue as the slots draw it: its fixes bound to this window, made
// again only when the account or the Studio login check changes.
import { useMemo } from 'preact/hooks';
import { uploadIssueFor } from '../../conversation/controller';
import { checkStudioLogin } from '../../studio-panel/controller';
import type { UploadIssue } from '../../studio-panel/model';
import { useApp, useAppContext } from '../hooks';
import { signIn } from '../steps/account';
import { openSettings } from '../steps/dialogs';

export function useUploadIssue(): UploadIssue | null {
  const ctx = useAppContext();
  const account = useApp((s) => s.account);
  const checkingLogin = useApp((s) => s.studio.checkingLogin);
  return useMemo(
    () =>
      uploadIssueFor(ctx.store.get(), {
        redoSignIn: () => signIn(ctx),
        checkLogin: () => checkStudioLogin(ctx),
        openAccountSettings: () => openSettings(ctx, 'account'),
      }),
    [ctx, account, checkingLogin],
  );
}
