#!/usr/bin/env node
'use strict';
// The page's end-to-end tests, in headless Chromium against a server of our own:
//
//   node run.js --site build-web/site --sim build/korval-sim --work DIR [--shot FILE] [NAME...]
//
// With NAMEs, only the tests whose names contain one of them run. Exit status 0 when
// every test passed.
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('./server');
const { launch, Session } = require('./harness');
const TESTS = [...require('./cases').TESTS, ...require('./cases_access').TESTS];

function parseArgs(argv) {
  const opts = { filters: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (['--site', '--sim', '--work', '--shot'].includes(a)) opts[a.slice(2)] = path.resolve(argv[++i]);
    else opts.filters.push(a);
  }
  for (const need of ['site', 'sim', 'work']) {
    if (!opts[need]) throw new Error(`usage: run.js --site DIR --sim KORVAL_SIM --work DIR [--shot PNG] [NAME...]`);
  }
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(path.join(opts.site, 'index.html'))) throw new Error(`no index.html in ${opts.site}: run scripts/build-web.sh`);
  fs.mkdirSync(opts.work, { recursive: true });
  const server = await startServer(opts.site);
  const browser = await launch();
  const ctx = { browser, url: server.url, site: opts.site, sim: opts.sim, work: opts.work, shot: opts.shot };
  const chosen = TESTS.filter(([name]) => opts.filters.length === 0 || opts.filters.some((f) => name.includes(f)));
  let failed = 0;
  try {
    for (const [name, run] of chosen) {
      const session = new Session(ctx);
      const started = Date.now();
      try {
        await run(session, ctx);
        await session.close();
        console.log(`ok   ${name} (${Date.now() - started} ms)`);
      } catch (e) {
        ++failed;
        console.log(`FAIL ${name}: ${e && e.message ? e.message : e}`);
        await session.close().catch(() => {});
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${chosen.length - failed} of ${chosen.length} page tests passed`);
  process.exitCode = failed === 0 && chosen.length > 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e && e.stack ? e.stack : e);
  process.exitCode = 1;
});
