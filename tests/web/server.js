'use strict';
// A static file server on 127.0.0.1 for the page under test, on a port the system
// picks, so tests never meet another server.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The precompressed copies the build writes beside a file, best first, as a server
// with precompressed files configured sends them.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];

function chooseEncoding(req, file) {
  const accepted = String(req.headers['accept-encoding'] || '');
  for (const [name, suffix] of ENCODINGS) {
    if (new RegExp(`\\b${name}\\b`).test(accepted) && fs.existsSync(file + suffix)) return [name, file + suffix];
  }
  return [null, file];
}

function startServer(root, pages = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (pages[url.pathname] !== undefined) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(pages[url.pathname]);
      return;
    }
    const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname).replace(/^\/+/, '');
    const file = path.resolve(root, rel);
    if (!file.startsWith(path.resolve(root) + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    const [encoding, sent] = chooseEncoding(req, file);
    fs.readFile(sent, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      const headers = { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', vary: 'accept-encoding' };
      if (encoding) headers['content-encoding'] = encoding;
      res.writeHead(200, headers);
      res.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = { startServer };
