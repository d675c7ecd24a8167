#!/usr/bin/env node
'use strict';
// The web page's benchmark, in one run: idle CPU of the ticking main screen against a
// plain page redrawing a text clock every 100 ms, both from Chromium's own metrics of
// the page's main thread; how often the program wakes from its sleeps a second on the
// ticking main screen and on the help screen, which only waits for a key; the time
// from navigation to the first picture; the size of the built files, plain and
// gzip-compressed. It measures and prints, never fails on a figure. Targets: idle CPU
// at most 0.9 of the plain page's (with the text for screen readers on, as always), at
// most 2 wake-ups a second on the help screen,
// first picture under 500 ms, under 1 MB of files.
//
//   node bench/web-bench.js --site build-web/site [--seconds 30] [--loads 5]
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { startServer } = require('../tests/web/server');
const { launch } = require('../tests/web/harness');

// What a page that shows the time does with the least work of its own.
const PLAIN_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>clock</title>
<style>body{background:#000;color:#ff5;font:32px monospace;margin:0;display:flex;
align-items:center;justify-content:center;height:100vh}</style></head>
<body><div id="t"></div><script>
const t = document.getElementById('t');
setInterval(() => { t.textContent = new Date().toISOString().slice(11, 22); }, 100);
</script></body></html>`;

function parseArgs(argv) {
  const o = { seconds: 30, loads: 5 };
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!o.site) throw new Error('usage: web-bench.js --site DIR [--seconds S] [--loads N]');
  o.seconds = Number(o.seconds);
  o.loads = Number(o.loads);
  return o;
}

// Main-thread busy time (tasks, and the script within them) of each page over the same
// `seconds`, as a share of one core. The pages run side by side, each in its own
// renderer, so whatever else the machine does meanwhile weighs on both alike.
async function idleCpu(browser, urls, seconds) {
  const pages = [];
  for (const url of urls) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1024 } });
    const page = await context.newPage();
    await page.goto(url);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    pages.push({ context, cdp });
  }
  // Past start-up, and past the engine compiling the WebAssembly a second time,
  // optimised, a few seconds in.
  await new Promise((r) => setTimeout(r, 5000));
  const sample = async ({ cdp }) => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return { task: m.TaskDuration, script: m.ScriptDuration };
  };
  const before = await Promise.all(pages.map(sample));
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await Promise.all(pages.map(sample));
  const wall = (Date.now() - t0) / 1000;
  for (const p of pages) await p.context.close();
  return pages.map((_, i) => ({
    task: (100 * (after[i].task - before[i].task)) / wall,
    script: (100 * (after[i].script - before[i].script)) / wall,
  }));
}

// The program's sleeps that ended, a second, over `seconds` on the main screen and then
// as long on the help screen (H). Each sleep is one the page's timer or a key ends.
async function wakeUps(browser, url, seconds) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1024 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.korval && Module.korval.firstPictureAt !== null,
    null, { polling: 10, timeout: 10000 });
  await page.evaluate(() => {
    const sleep = Module.korval.sleep;
    Module.korval.sleeps = 0;
    Module.korval.sleep = (ms, done) => {
      Module.korval.sleeps += 1;
      sleep(ms, done);
    };
  });
  await new Promise((r) => setTimeout(r, 2000));
  const count = async () => {
    const n0 = await page.evaluate(() => Module.korval.sleeps);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const n1 = await page.evaluate(() => Module.korval.sleeps);
    return (n1 - n0) / ((Date.now() - t0) / 1000);
  };
  const main = await count();
  await page.keyboard.press('h');
  await new Promise((r) => setTimeout(r, 1000));
  const help = await count();
  await context.close();
  return { main, help };
}

async function firstPicture(browser, url, loads) {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.Module && Module.korval && Module.korval.firstPictureAt !== null,
      null, { polling: 10, timeout: 10000 });
    // performance.now() counts from the navigation's start.
    times.push(await page.evaluate(() => Module.korval.firstPictureAt));
    await context.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], min: times[0], max: times[times.length - 1] };
}

// The files a browser fetches; the precompressed copies beside the page are listed
// but not added in, as a browser gets one of them instead of the page.
function sizes(site) {
  let plain = 0, gzip = 0;
  const files = [];
  for (const name of fs.readdirSync(site, { recursive: true }).sort()) {
    if (!fs.statSync(path.join(site, name)).isFile()) continue;
    const data = fs.readFileSync(path.join(site, name));
    if (/\.(gz|br)$/.test(name)) {
      files.push(`${name} ${data.length} B (precompressed)`);
      continue;
    }
    const z = zlib.gzipSync(data, { level: 9 }).length;
    files.push(`${name} ${data.length} B (${z} B gzip)`);
    plain += data.length;
    gzip += z;
  }
  return { plain, gzip, files };
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const server = await startServer(path.resolve(o.site), { '/plain-clock.html': PLAIN_PAGE });
  const browser = await launch();
  try {
    const first = await firstPicture(browser, server.url, o.loads);
    const [korval, plain] = await idleCpu(browser, [server.url, `${server.url}plain-clock.html`], o.seconds);
    const wakes = await wakeUps(browser, server.url, Math.min(o.seconds, 20));
    const s = sizes(o.site);
    const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
    console.log(`idle CPU over the same ${o.seconds} s, main thread (tasks / of which script), share of one core:`);
    console.log(`  korval page        ${korval.task.toFixed(2)} % / ${korval.script.toFixed(2)} %`);
    console.log(`  plain 100 ms clock ${plain.task.toFixed(2)} % / ${plain.script.toFixed(2)} %`);
    const ratio = korval.task / plain.task;
    console.log(`  korval / plain ${ratio.toFixed(2)}; target at most 0.9: ${ratio <= 0.9 ? 'met' : 'NOT met'}`);
    console.log(`wake-ups a second: main screen ${wakes.main.toFixed(1)}, help screen ${wakes.help.toFixed(1)}; ` +
      `target at most 2 on the help screen: ${wakes.help <= 2 ? 'met' : 'NOT met'}`);
    console.log(`first picture after navigation, ${o.loads} loads: median ${first.median.toFixed(0)} ms ` +
      `(${first.min.toFixed(0)} to ${first.max.toFixed(0)}); target under 500 ms: ${first.median < 500 ? 'met' : 'NOT met'}`);
    console.log(`built files: ${kb(s.plain)} plain, ${kb(s.gzip)} gzip; target under 1 MB: ${s.plain < 1048576 ? 'met' : 'NOT met'}`);
    for (const f of s.files) console.log(`  ${f}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e && e.stack ? e.stack : e);
  process.exitCode = 1;
});
