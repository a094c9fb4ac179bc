// The release server the updater tests talk to: HTTPS on 127.0.0.1 with the test's own
// certificate, serving files from a folder. Prints "port N" once it listens.
//   /<path>            the file, with its Content-Length
//   /truncated/<path>  announces the file's whole length, sends half and drops the connection
//   /redirect/<path>   302 to /<path>
//   /hang              never answers
//   anything else      404
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, normalize } from 'node:path';

const [certFile, keyFile, root] = process.argv.slice(2);

function fileFor(urlPath) {
  const relative = normalize(decodeURIComponent(urlPath)).replace(/^\/+/, '');
  if (relative.startsWith('..')) return null;
  const full = join(root, relative);
  try {
    return statSync(full).isFile() ? full : null;
  } catch {
    return null;
  }
}

const server = createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, (req, res) => {
  const path = new URL(req.url, 'https://127.0.0.1').pathname;
  if (path === '/hang') return;
  if (path.startsWith('/redirect/')) {
    res.writeHead(302, { Location: path.slice('/redirect'.length) });
    return res.end();
  }
  const truncated = path.startsWith('/truncated/');
  const file = fileFor(truncated ? path.slice('/truncated'.length) : path);
  if (!file) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    return res.end('not found');
  }
  const body = readFileSync(file);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
  if (!truncated) return res.end(body);
  res.write(body.subarray(0, Math.floor(body.length / 2)), () => req.socket.destroy());
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
