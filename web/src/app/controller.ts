// The application controller's lifecycle: what runs after the first drawing, what runs while a
// user is signed in, and the reactions that follow the state (the live feed while a conversation
// is open, the clock while a reply runs, the retry while offline, drafts).
import type { ControllerContext } from './context';
import { storedWidth } from './layout';
import { whenever } from './reactions';
import { isBusy } from './selectors';
import { focusSteps, signedInServices } from './services';
import { readSetting, storageKeys, writeSetting } from '../settings-storage';
import type { StartingValues, ThemeChoice } from './state';
import { refreshAccount, refreshBalance, resetSignedOut, startSessionRestore } from './steps/account';
import { newConversation, openConversation, refreshConversations, runLiveFeed, saveDraft } from '../conversation/conversations';
import { startStudioConnectorService } from './steps/connector';
import { startUpdateChecks, type UpdaterPort } from './steps/updates';
import { applyTheme, followSystemTheme, followWindowWidth, listenToShortcuts, markWindowChrome } from './steps/window';
import { controllerTimings } from './timings';
import type { TimerScope } from './timers';

function themeChoice(text: string): ThemeChoice {
  return text === 'light' || text === 'dark' ? text : 'system';
}

/** The state's starting values, from local storage and the window; the clock's comes with the client. */
export function startingValues(win: Window = window): Omit<StartingValues, 'now'> {
  return {
    theme: themeChoice(readSetting(storageKeys.theme, 'system')),
    windowWidth: win.innerWidth,
    sidebarOpen: readSetting(storageKeys.sidebar, '1') === '1',
    inspectorOpen: readSetting(storageKeys.inspector, '1') === '1',
    sidebarWidth: storedWidth(storageKeys.sidebarWidth, 'sidebar'),
    inspectorWidth: storedWidth(storageKeys.inspectorWidth, 'inspector'),
  };
}

export interface ControllerOptions {
  updater?: UpdaterPort;
}

/**
 * What follows a sign-in: the balance beside the conversation list; once the list loads, the
 * conversation open at the last launch opens again if it is still listed, else a new one. A list
 * that cannot load forgets the stored conversation.
 */
async function afterSignIn(ctx: ControllerContext, scope: TimerScope): Promise<void> {
  void refreshBalance(ctx);
  const list = await refreshConversations(ctx, false);
  if (scope.disposed) return;
  if (!list) {
    writeSetting(storageKeys.openConversation, null);
    return;
  }
  const stored = readSetting(storageKeys.openConversation);
  await openConversation(ctx, stored && list.some((c) => c.id === stored) ? stored : null);
}

function whileSignedIn(ctx: ControllerContext, scope: TimerScope): void {
  ctx.setSignedInScope(scope);
  scope.onDispose(() => ctx.setSignedInScope(null, scope));

  void afterSignIn(ctx, scope);

  const onFocus = () => {
    void refreshConversations(ctx, true);
    void refreshBalance(ctx);
    void refreshAccount(ctx);
    for (const step of focusSteps) step(ctx);
  };
  scope.listen(ctx.window, 'focus', onFocus);

  startStudioConnectorService(ctx, scope);
  for (const service of signedInServices) service(ctx, scope);

  // The live feed of the open conversation, once it has loaded.
  whenever(
    ctx,
    scope,
    (s) => (s.conversations.openId && !s.conversations.loading ? [s.conversations.openId] : null),
    (feedScope, s) => {
      void runLiveFeed(ctx, feedScope, s.conversations.openId!);
    },
  );

  // While offline: the list again after 15-30 s, until it loads; then a failed opening again.
  whenever(
    ctx,
    scope,
    (s) => (s.conversations.offline ? [true] : null),
    (retryScope) => {
      const schedule = () => {
        const range = controllerTimings.offlineRetryMaxMs - controllerTimings.offlineRetryMinMs;
        retryScope.timeout(
          async () => {
            const list = await refreshConversations(ctx, false);
            if (scope.disposed) return;
            if (!list) {
              if (!retryScope.disposed) schedule();
              return;
            }
            if (ctx.book.lastOpenFailed) void openConversation(ctx, ctx.book.currentId);
          },
          controllerTimings.offlineRetryMinMs + ctx.random() * range,
        );
      };
      schedule();
    },
  );

  // While another conversation works, its state in the list follows it.
  whenever(
    ctx,
    scope,
    (s) => (s.conversations.list?.some((c) => c.working && c.id !== s.conversations.openId) ? [true] : null),
    (listScope) => {
      listScope.interval(() => void refreshConversations(ctx, true), controllerTimings.otherWorkingListMs);
    },
  );

  // While a reply runs: the clock every second and the balance every 30 s.
  whenever(
    ctx,
    scope,
    (s) => (isBusy(s) ? [true] : null),
    (replyScope) => {
      replyScope.interval(() => ctx.store.patch('clock', { now: ctx.api.core.clock.now() }), controllerTimings.clockMs);
      replyScope.interval(() => void refreshBalance(ctx), controllerTimings.balanceMs);
    },
  );
}

/**
 * Runs the page-load steps that follow the first drawing, in their order. Gives the teardown,
 * which ends every timer, poll and listener the controller started.
 */
export function startController(ctx: ControllerContext, options: ControllerOptions = {}): () => void {
  applyTheme(ctx);
  followSystemTheme(ctx);
  markWindowChrome(ctx);
  followWindowWidth(ctx);
  startSessionRestore(ctx);

  // Drafts follow the open conversation; the first run removes an old new-conversation draft.
  whenever(
    ctx,
    ctx.timers,
    (s) => [s.conversations.openId, s.conversations.draft],
    () => saveDraft(ctx),
  );

  ctx.api.core.setSessionExpiredHandler(() => resetSignedOut(ctx));
  ctx.timers.onDispose(() => ctx.api.core.setSessionExpiredHandler(() => {}));
  listenToShortcuts(ctx, { newConversation: () => newConversation(ctx) });
  startUpdateChecks(ctx, options.updater ?? ctx.desktop.updater);

  // Everything that needs the user runs in a scope of its own, ended when the user goes.
  whenever(
    ctx,
    ctx.timers,
    (s) => (s.account.user ? [s.account.user] : null),
    (scope) => whileSignedIn(ctx, scope),
  );

  return () => ctx.timers.dispose();
}
