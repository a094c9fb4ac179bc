// Stand-in page, embedded while the real page has not been built (web/dist missing).
const root = document.getElementById('root');
const title = document.createElement('h1');
title.textContent = 'Corvane';
const line = document.createElement('p');
line.textContent = 'The page has not been built; this stand-in shows the shell works.';
const version = document.createElement('p');
version.id = 'version';
root.append(title, line, version);
if (window.__CORVANE__) {
  window.__CORVANE__.invoke('device_id', { fresh: crypto.randomUUID() }).catch(() => {});
  window.__CORVANE__.invoke('plugin:app|version').then(
    (v) => { version.textContent = 'Version ' + v; },
    (e) => { version.textContent = 'Version unknown: ' + e; });
}
