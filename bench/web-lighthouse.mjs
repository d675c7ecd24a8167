#!/usr/bin/env node
// The page as Lighthouse scores it, served compressed as a server with precompressed
// files sends it (tests/web/server.js), on its mobile profile (a slow phone: 4x CPU
// slow-down, a 1.6 Mbit/s link) and on its desktop one; and the time from navigation
// to the first picture on that slow profile, plain and compressed. It measures and
// prints, never fails on a figure. Target: mobile performance at least 95.
//
//   node bench/web-lighthouse.mjs --site build-web/site
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(import.meta.url);
const { startServer } = require('../tests/web/server');
const { launch, launchOptions } = require('../tests/web/harness');
// Lighthouse is one of the page tests' pinned modules (tests/web/package-lock.json).
const modules = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../tests/web/node_modules');
const load = (file) => import(pathToFileURL(path.join(modules, file)).href);
const lighthouse = (await load('lighthouse/core/index.js')).default;
const desktopConfig = (await load('lighthouse/core/config/desktop-config.js')).default;
const chromeLauncher = await load('chrome-launcher/dist/index.js');

function parseArgs(argv) {
  const o = { loads: 3 };
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!o.site) throw new Error('usage: web-lighthouse.mjs --site DIR [--loads N]');
  o.loads = Number(o.loads);
  return o;
}

async function score(url, config) {
  const { executablePath, args } = launchOptions();
  const chrome = await chromeLauncher.launch({ chromePath: executablePath, chromeFlags: ['--headless=new', ...args] });
  try {
    const result = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error' }, config);
    const lhr = result.lhr;
    const pct = (c) => (lhr.categories[c] ? Math.round(lhr.categories[c].score * 100) : '-');
    const ms = (a) => (lhr.audits[a] ? `${Math.round(lhr.audits[a].numericValue)} ms` : '-');
    return `performance ${pct('performance')}, accessibility ${pct('accessibility')}, best practices ${pct('best-practices')}; ` +
      `first contentful paint ${ms('first-contentful-paint')}, largest ${ms('largest-contentful-paint')}, ` +
      `total blocking time ${ms('total-blocking-time')}`;
  } finally {
    await chrome.kill();
  }
}

// Lighthouse's own mobile throttling, applied through the DevTools protocol.
async function slowFirstPicture(browser, url, loads, compressed) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({ extraHTTPHeaders: compressed ? {} : { 'accept-encoding': 'identity' } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: (1.6 * 1024 * 1024) / 8, uploadThroughput: (750 * 1024) / 8,
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(url);
    await page.waitForFunction(() => window.Module && Module.korval && Module.korval.firstPictureAt !== null,
      null, { polling: 10, timeout: 60000 });
    times.push(await page.evaluate(() => Module.korval.firstPictureAt));
    await context.close();
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const o = parseArgs(process.argv.slice(2));
const server = await startServer(path.resolve(o.site));
try {
  console.log(`Lighthouse, mobile:  ${await score(server.url)}`);
  console.log(`Lighthouse, desktop: ${await score(server.url, desktopConfig)}`);
  const browser = await launch();
  try {
    const plain = await slowFirstPicture(browser, server.url, o.loads, false);
    const packed = await slowFirstPicture(browser, server.url, o.loads, true);
    console.log(`first picture on the slow profile (4x CPU, 1.6 Mbit/s, 150 ms), median of ${o.loads}: ` +
      `${plain.toFixed(0)} ms plain, ${packed.toFixed(0)} ms compressed`);
  } finally {
    await browser.close();
  }
} finally {
  await server.close();
}
