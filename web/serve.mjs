#!/usr/bin/env node
// A small static file server for the page, on 127.0.0.1 only, that serves the
// files of one folder (build-web/web/) as a real host would: with their MIME
// types (.wasm as application/wasm, so that the browser compiles it as it
// downloads), compressed (brotli or gzip, as the browser accepts), and with
// cache headers: every file may be kept, but is checked again before use
// (Cache-Control: no-cache, with an ETag for a 304), since the site's file
// names stay the same from one build to the next. The service worker
// (sw.js) keeps the site for offline play.
//
// usage: node web/serve.mjs [DIR] [PORT]     (PORT 0: any free port; the
// address is printed on the first line of standard output)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.rec': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};
// Already compressed: sent as they are.
const STORED = new Set(['.png']);

// Compressed bodies, by file, encoding and version (size and time): each
// file is compressed once, off the server's thread, at the levels hosts
// use for files compressed as they are asked for (brotli 5, gzip 6).
const compressed = new Map();

function compressedBody(file, stat, encoding) {
  const key = `${file}\0${encoding}`;
  const version = `${stat.size}-${stat.mtimeMs}`;
  const kept = compressed.get(key);
  if (kept && kept.version === version) return kept.body;
  const body = fs.promises.readFile(file).then((raw) => new Promise((resolve, reject) => {
    const done = (error, out) => (error ? reject(error) : resolve(out));
    if (encoding === 'br') zlib.brotliCompress(raw, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 5 } }, done);
    else zlib.gzip(raw, { level: 6 }, done);
  }));
  compressed.set(key, { version, body });
  body.catch(() => compressed.delete(key));
  return body;
}

// The encoding to send a file in, of those the request accepts.
function encodingFor(request, file) {
  if (STORED.has(path.extname(file))) return null;
  const accepted = String(request.headers['accept-encoding'] || '');
  if (/\bbr\b/.test(accepted)) return 'br';
  if (/\bgzip\b/.test(accepted)) return 'gzip';
  return null;
}

// Starts serving `root`; resolves to the server once it listens.
export function serve(root, port = 0) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name;
    try {
      name = decodeURIComponent(url.pathname);
    } catch {
      name = '\0';
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, `.${name}`);
    // Only files inside the folder: no way out of it through '..' or NUL.
    const inside = file.startsWith(base + path.sep) && !name.includes('\0');
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    if (!inside) { // before fs.stat, which throws on a NUL
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const encoding = encodingFor(request, file);
      const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${encoding ? `-${encoding}` : ''}"`;
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: tag,
        'Last-Modified': stat.mtime.toUTCString(),
        Vary: 'Accept-Encoding',
        'X-Content-Type-Options': 'nosniff',
      };
      const known = String(request.headers['if-none-match'] || '').split(/\s*,\s*/);
      if (known.includes(tag)) {
        response.writeHead(304, headers).end();
        return;
      }
      if (!encoding) {
        headers['Content-Length'] = stat.size;
        response.writeHead(200, headers);
        if (request.method === 'HEAD') response.end();
        else fs.createReadStream(file).pipe(response);
        return;
      }
      compressedBody(file, stat, encoding).then((body) => {
        headers['Content-Encoding'] = encoding;
        headers['Content-Length'] = body.length;
        response.writeHead(200, headers);
        response.end(request.method === 'HEAD' ? undefined : body);
      }, () => {
        response.writeHead(500, { 'Content-Type': 'text/plain' }).end('unreadable\n');
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const root = process.argv[2] || path.join(here, '..', 'build-web', 'web');
  const port = Number(process.argv[3] || 8000);
  const server = await serve(root, port);
  console.log(`http://127.0.0.1:${server.address().port}/ serving ${root}`);
}
