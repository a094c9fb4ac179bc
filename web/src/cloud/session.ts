// The cloud session token, in memory only (never in page storage). The epoch moves on with every
// change so a slow step can tell that someone else set or dropped the session meanwhile.

export interface SessionToken {
  get(): string | null;
  set(token: string | null): void;
  epoch(): number;
}

export function createSessionToken(): SessionToken {
  let sessionToken: string | null = null;
  let epoch = 0;
  return {
    get: () => sessionToken,
    set(token) {
      sessionToken = token;
      epoch += 1;
    },
    epoch: () => epoch,
  };
}
