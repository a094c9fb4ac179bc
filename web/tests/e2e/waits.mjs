// The waits the end-to-end steps share: Playwright's wait options, and a poll of any check.
export const WAIT = { timeout: 15_000 };

/** Polls `check` every 50 ms until it answers something truthy, which it returns. */
export async function until(check, what, limitMs = 15_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
