// Stands in for the user's web browser in the road test, as the desktop's handler of http(s)
// links. Given Roblox's authorize address it plays the user's consent (the fake cloud approves
// the sign-in of that state) and follows Roblox's redirect: the system hands the robloxdev:
// callback to the program, which it starts a second time with the link.
//   node play-browser.mjs CLOUD_ORIGIN PROGRAM LOG URL
// Every address it is given, and how the second launch ended, go to LOG one a line.
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';

const [cloudOrigin, program, log, address] = process.argv.slice(2);
const note = (line) => appendFileSync(log, `${line}\n`);
note(address);

const url = new URL(address);
if (url.origin !== 'https://apis.roblox.com' || url.pathname !== '/oauth/v1/authorize') process.exit(0);

const approved = await fetch(`${cloudOrigin}/__control/authorize`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ state: url.searchParams.get('state'), user: { username: 'road_builder', roblox_user_id: '9000000' } }),
});
if (!approved.ok) {
  note(`consent refused: ${approved.status} ${await approved.text()}`);
  process.exit(1);
}
const { callback } = await approved.json();
if (!callback.startsWith(url.searchParams.get('redirect_uri') ?? '\0')) {
  note(`redirect not to the redirect_uri: ${callback}`);
  process.exit(1);
}
const second = spawn(program, [callback], { stdio: 'ignore' });
second.on('exit', (code, signal) => note(`second launch ended: ${signal ?? code}`));
second.on('error', (error) => note(`second launch failed: ${error.message}`));
