// The cloud session token, in memory only (never in page storage). The epoch moves on with every
// change so a slow step can tell that someone else set or dropped the session meanwhile.

let sessionToken: string | null = null;
let epoch = 0;

export function getSessionToken(): string | null {
  return sessionToken;
}

export function setSessionToken(token: string | null): void {
  sessionToken = token;
  epoch += 1;
}

export function sessionEpoch(): number {
  return epoch;
}
