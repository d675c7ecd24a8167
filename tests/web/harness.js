'use strict';
// What the page tests share: Debian's Chromium driven by Playwright, the page opened
// with its clock fixed, the canvas read back through a PNG as palette indices, and
// korval-sim run for the same date, time and keys to say what the picture must be.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { decodePng } = require('./png');

// The fixed clock of every comparison, for the page (in UTC) and for korval-sim.
const START = { date: '03-15-1993', time: '12:00:00', iso: '1993-03-15T12:00:00Z' };
const FIGURES_KEY = 'korval.KORVALDT.DAT';

const PALETTE = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];
const INDEX_OF = new Map(PALETTE.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i]));

// Palette index per pixel; 255 for a colour outside the palette.
function toIndices(rgba) {
  const out = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < out.length; ++i) {
    const v = INDEX_OF.get((rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2]);
    out[i] = v === undefined ? 255 : v;
  }
  return out;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

function launch() {
  // Chromium's sandbox cannot start as root; as anyone else it stays on.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: findChromium(), args });
}

// The sim's key script tokens as Playwright key presses.
const NAMED = {
  Enter: 'Enter', Esc: 'Escape', Backspace: 'Backspace', Tab: 'Tab', Space: ' ',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  Home: 'Home', End: 'End', Ins: 'Insert', Del: 'Delete',
  'Ctrl+C': 'Control+c', 'Ctrl+Left': 'Control+ArrowLeft', 'Ctrl+Right': 'Control+ArrowRight',
  'Ctrl+End': 'Control+End',
};
for (let n = 1; n <= 10; ++n) NAMED[`F${n}`] = `F${n}`;

// A token types its characters one by one, with {Name} for a named key anywhere in it.
function pressesOf(token) {
  return (token.match(/\{[^}]+\}|[^{]/gu) || []).map((part) => {
    const m = /^\{(.+)\}$/.exec(part);
    if (!m) return part;
    if (!NAMED[m[1]]) throw new Error(`no key for ${part}`);
    return NAMED[m[1]];
  });
}

// A script is [[seconds, 'tokens ...'], ...]: the keys typed at each moment.
function simScript(script) {
  return script.map(([at, keys]) => `@${at} ${keys}`).join(' ');
}

class Session {
  constructor(ctx) {
    this.ctx = ctx;
  }

  // A fresh page at the fixed start time, with the program's first picture drawn.
  async open(options = {}) {
    this.context = await this.ctx.browser.newContext({
      timezoneId: 'UTC',
      viewport: options.viewport || { width: 800, height: 560 },
      deviceScaleFactor: options.deviceScaleFactor || 1,
      acceptDownloads: true,
      ...(options.context || {}),
    });
    this.page = await this.context.newPage();
    this.errors = [];
    this.page.on('pageerror', (e) => this.errors.push(e.message));
    if (options.initScript) await this.page.addInitScript(options.initScript);
    await this.page.clock.install({ time: new Date(Date.parse(START.iso) - 1000) });
    await this.page.clock.pauseAt(new Date(START.iso));
    await this.page.goto(this.ctx.url);
    await this.waitForPicture();
    this.elapsed = 0;
    return this.page;
  }

  async waitForPicture() {
    for (let i = 0; i < 500; ++i) {
      if (await this.page.evaluate(() => Module.korval.firstPictureAt !== null)) return;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error('the page drew no picture within 5 s');
  }

  async close() {
    if (this.context) await this.context.close();
    if (this.errors && this.errors.length) throw new Error(`errors on the page: ${this.errors.join('; ')}`);
  }

  // Lets the page's clock run to `seconds` after the start.
  async runTo(seconds) {
    const ms = Math.round(seconds * 1000) - Math.round(this.elapsed * 1000);
    if (ms > 0) await this.page.clock.runFor(ms);
    this.elapsed = seconds;
  }

  async press(tokens) {
    for (const token of tokens.split(/\s+/).filter(Boolean)) {
      for (const key of pressesOf(token)) await this.page.keyboard.press(key);
    }
  }

  // Runs the script on the page up to `seconds`.
  async play(script, seconds) {
    for (const [at, keys] of script) {
      await this.runTo(at);
      await this.press(keys);
    }
    await this.runTo(seconds);
  }

  // The canvas travels as a PNG, which is lossless: a short string through the
  // protocol, where an array of its 1.2 million numbers took seconds a call.
  async canvasPng() {
    const url = await this.page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
    return Buffer.from(url.split(',')[1], 'base64');
  }

  async canvasIndices() {
    return pngIndices(await this.canvasPng());
  }

  storage() {
    return this.page.evaluate((key) => localStorage.getItem(key), FIGURES_KEY);
  }
}

// A 640 x 480 picture's palette indices.
function pngIndices(png) {
  const img = decodePng(png);
  if (img.width !== 640 || img.height !== 480) throw new Error(`a picture of ${img.width} x ${img.height}, not 640 x 480`);
  return toIndices(img.rgba);
}

// korval-sim's picture for the same start, keys and length, as palette indices.
function simIndices(ctx, name, script, seconds, dir, time = START.time, extra = []) {
  const png = path.join(ctx.work, `${name}-EXPECTED.png`);
  const args = ['--date', START.date, '--time', time, '--keys', simScript(script),
    '--seconds', String(seconds), '--png', png, ...extra];
  if (dir) args.push('--dir', dir);
  execFileSync(ctx.sim, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  return pngIndices(fs.readFileSync(png));
}

// Pixel differences between two pictures, with their bounding box and the text cells
// (8 x 16) they fall in, so a failure says where to look.
function difference(actual, expected) {
  let count = 0;
  let box = null;
  const cells = new Set();
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] === expected[i]) continue;
    ++count;
    const x = i % 640, y = Math.floor(i / 640);
    box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
    cells.add(`row ${Math.floor(y / 16) + 1} col ${Math.floor(x / 8) + 1}`);
  }
  return { count, box, cells: [...cells].slice(0, 12) };
}

// The pixels of the rectangles [x0, y0, x1, y1] (inclusive) that differ.
function regionDifference(actual, expected, rects) {
  let count = 0;
  for (const [x0, y0, x1, y1] of rects) {
    for (let y = y0; y <= y1; ++y) {
      for (let x = x0; x <= x1; ++x) if (actual[y * 640 + x] !== expected[y * 640 + x]) ++count;
    }
  }
  return count;
}

// Fails unless the canvas is korval-sim's picture for the same start, keys and length;
// leaves NAME-ACTUAL.png beside NAME-EXPECTED.png when it is not.
async function expectSimPicture(session, name, script, seconds, dir, time) {
  const png = await session.canvasPng();
  const expected = simIndices(session.ctx, name, script, seconds, dir, time);
  const d = difference(pngIndices(png), expected);
  if (d.count === 0) return;
  fs.writeFileSync(path.join(session.ctx.work, `${name}-ACTUAL.png`), png);
  throw new Error(`${name}: ${d.count} pixels differ from korval-sim's, within ${JSON.stringify(d.box)} ` +
    `(${d.cells.join(', ')}); see ${name}-ACTUAL.png and ${name}-EXPECTED.png in ${session.ctx.work}`);
}

// Polls `check` every 20 ms until it holds; fails with `message` after `ms`.
async function waitFor(check, message, ms = 5000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(message);
}

// Plays the script on the page, then expects korval-sim's picture.
async function expectSamePicture(session, name, script, seconds, dir) {
  await session.play(script, seconds);
  await expectSimPicture(session, name, script, seconds, dir);
}

module.exports = {
  START, FIGURES_KEY, Session, launch, simIndices, expectSamePicture, expectSimPicture, difference, regionDifference, toIndices, waitFor,
};

// What launch() starts Chromium with, for a test that needs a browser of its own (an
// installed page needs a profile that is not a private window's).
function launchOptions() {
  return { executablePath: findChromium(), args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [] };
}
module.exports.launchOptions = launchOptions;
