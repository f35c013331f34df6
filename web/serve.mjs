#!/usr/bin/env node
// A small static file server for the page, on 127.0.0.1 only: serves the
// files of one folder (build-web/web/) with their MIME types, .wasm as
// application/wasm so that the browser compiles it as it downloads.
//
// usage: node web/serve.mjs [DIR] [PORT]     (PORT 0: any free port; the
// address is printed on the first line of standard output)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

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
    fs.stat(file, (error, stat) => {
      if (!inside || error || !stat.isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': stat.size,
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
      });
      if (request.method === 'HEAD') response.end();
      else fs.createReadStream(file).pipe(response);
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
