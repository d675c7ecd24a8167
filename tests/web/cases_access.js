'use strict';
// The page for people without a keyboard or a mouse, with a screen reader, on a phone or
// a wall tablet: touch, the screen's text, keyboard focus, the screen kept on, install
// and offline, and the keys the page leaves to the browser. Pictures are still
// korval-sim's for the same keys.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { START, FIGURES_KEY, expectSimPicture, launchOptions } = require('./harness');

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, context: { hasTouch: true, isMobile: true } };
const TABLET_LANDSCAPE = { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } };
const TABLET_PORTRAIT = { viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } };
const TOUCH_DEVICES = [['a phone', PHONE], ['a tablet held level', TABLET_LANDSCAPE], ['a tablet held upright', TABLET_PORTRAIT]];

async function waitFor(check, message, ms = 5000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(message);
}

// Taps the middle of text cell (row, col), both counted from 1 as the program counts.
async function tapCell(s, row, col) {
  const box = await s.page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  await s.page.touchscreen.tap(box.x + ((col - 0.5) * box.w) / 80, box.y + ((row - 0.5) * box.h) / 30);
}

async function tapKeys(s, keys) {
  for (const k of keys) await s.page.tap(`#keys button[data-key="${k}"]`);
}

// korval-sim's text dump for the same start, keys and length.
function simText(ctx, script, seconds, dir) {
  const args = ['--date', START.date, '--time', START.time, '--seconds', String(seconds), '--text', '-',
    '--keys', script.map(([at, keys]) => `@${at} ${keys}`).join(' ')];
  if (dir) args.push('--dir', dir);
  return execFileSync(ctx.sim, args, { encoding: 'utf8' }).split('\n').slice(0, 30);
}

// A row as a reader is given it: no frames or pictures drawn with block characters,
// no underscores of an entry, single spaces.
function readable(row) {
  return row.replace(/[\u2500-\u259f\u25a0-\u25ff]/g, ' ').replace(/_{2,}/g, ' ').replace(/\s+/g, ' ').trim();
}

// Every name and value in the page's accessibility tree, as assistive technology gets
// it: all of it, or only what lies within the node named `within`.
async function accessibleText(s, within) {
  const cdp = await s.context.newCDPSession(s.page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const textOf = (n) => [n.name && n.name.value, n.value && n.value.value].filter(Boolean).join(' ');
  let chosen = nodes;
  if (within) {
    const root = nodes.find((n) => textOf(n) === within);
    if (!root) throw new Error(`no "${within}" in the accessibility tree`);
    chosen = [];
    const visit = (n) => { chosen.push(n); for (const id of n.childIds || []) if (byId.has(id)) visit(byId.get(id)); };
    visit(root);
  }
  return chosen.filter((n) => !n.ignored).map(textOf).filter(Boolean).join('\n');
}

async function axeViolations(s) {
  // axe waits on timers of its own: the page's clock runs on from here.
  await s.page.clock.resume();
  await s.page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  const result = await s.page.evaluate(() => window.axe.run(document));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

function dollars(text) {
  return Number(text.replace(/[$,\s]/g, ''));
}

const TESTS = [
  // Touch: a tap on a key name the program prints is that key, on every device.
  ...TOUCH_DEVICES.map(([device, options]) => [`a tap on [H] on ${device} opens help as H does`, async (s) => {
    await s.open(options);
    await s.runTo(1);
    await tapCell(s, 30, 8);  // "Press [H]elp": the H
    await s.runTo(2);
    await expectSimPicture(s, `tap-h-${options.viewport.width}`, [[1, 'h']], 2);
  }]),

  ['taps on a pager page\'s [F]orward and [Esc]ape turn and leave it', async (s) => {
    await s.open(TABLET_LANDSCAPE);
    await s.play([[1, 'p']], 2);
    await tapCell(s, 30, 10);  // "[F]orward", on the word
    await s.runTo(3);
    await tapCell(s, 30, 28);  // "[Esc]ape"
    await s.runTo(4);
    await expectSimPicture(s, 'tap-pager', [[1, 'p'], [2, 'f'], [3, '{Esc}']], 4);
  }],

  ['the key bar and the entry field carry a whole update dialog and save korval-sim\'s 41 bytes', async (s, ctx) => {
    const dir = fs.mkdtempSync(path.join(ctx.work, 'touch-save-'));
    await s.open(PHONE);
    await s.runTo(1);
    await tapKeys(s, ['U']);
    await s.runTo(2);
    // The device's own keyboard, through the entry field.
    await s.page.tap('#entry');
    await s.page.keyboard.insertText('500000000000');
    await tapKeys(s, ['Enter']);
    await s.runTo(2.5);
    await tapKeys(s, [...'4300000000000', 'Enter']);
    await s.runTo(3);
    await tapKeys(s, ['Enter']);
    await s.runTo(3.5);
    await tapKeys(s, ['Y', 'Enter']);
    await s.runTo(4);
    const keys = [[1, 'U'], [2, '500000000000{Enter}'], [2.5, '4300000000000{Enter}'], [3, '{Enter}'], [3.5, 'Y{Enter}']];
    await expectSimPicture(s, 'touch-save', keys, 4, dir);
    const line = fs.readFileSync(path.join(dir, 'KORVALDT.DAT'), 'latin1');
    assert.equal(line.length, 41);
    assert.equal(await s.storage(), line);
  }],

  ['touch targets are at least 44 x 44 CSS pixels, the key bar can be hidden, and nothing is cut off at 320 pixels', async (s) => {
    await s.open({ ...PHONE, viewport: { width: 320, height: 568 } });
    const boxes = () => s.page.evaluate(() => [...document.querySelectorAll('#bar button, #bar input:not([type=file]), #screen')]
      .filter((el) => el.offsetParent !== null)
      .map((el) => { const r = el.getBoundingClientRect(); return { id: el.id || el.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom, w: r.width, h: r.height }; }));
    const check = async (state) => {
      const shown = await boxes();
      assert.ok(shown.length > 10, `only ${shown.length} controls shown on the ${state}`);
      for (const b of shown) {
        assert.ok(b.left >= 0 && b.top >= 0 && b.right <= 320 && b.bottom <= 568, `${b.id} is cut off on the ${state}: ${JSON.stringify(b)}`);
        if (b.id !== 'screen') assert.ok(b.w >= 44 && b.h >= 44, `${b.id} is ${b.w} x ${b.h} on the ${state}`);
      }
      // The picture stays above the bar however many rows the bar takes.
      const barTop = await s.page.evaluate(() => document.getElementById('bar').getBoundingClientRect().top);
      await waitFor(async () => (await boxes()).find((b) => b.id === 'screen').bottom <= barTop + 0.5,
        `the picture runs into the bar on the ${state}`);
    };
    await check('main screen');
    await s.play([[0.5, 'u']], 1);
    await check('update dialog');
    assert.ok(await s.page.isVisible('#entry'), 'no entry field in the update dialog');
    await s.page.tap('#show-keys');
    assert.equal(await s.page.isVisible('#keys'), false, 'the key bar did not hide');
    assert.equal(await s.page.getAttribute('#show-keys', 'aria-pressed'), 'false');
  }],

  // The screen's text for screen readers: each screen as korval-sim's text dump reads it.
  ...[
    ['the main screen', [], 3],
    ['the help menu', [[1, 'h']], 2],
    ['the facts page', [[1, 'f']], 3],
    ['a pager page', [[1, 'p']], 3],
    ['the about screen', [[1, 'b']], 2],
    ['the update dialog\'s prompt', [[1, 'u']], 2],
  ].map(([screen, script, seconds]) => [`the accessibility tree holds the text of ${screen}`, async (s, ctx) => {
    await s.open();
    await s.play(script, seconds);
    const tree = await accessibleText(s);
    // Rows that have stood still for a while; a live figure is checked below.
    const before = simText(ctx, script, seconds - 0.4);
    const now = simText(ctx, script, seconds);
    const rows = now.filter((row, i) => row === before[i]).map(readable).filter((row) => /[A-Za-z]{2}/.test(row));
    assert.ok(rows.length >= 2, `too little text on ${screen}`);
    for (const row of rows) assert.ok(tree.includes(row), `the tree lacks "${row}" of ${screen}`);
  }]),

  ['the live debt and the debt per taxpayer are in the tree and said at most every 10 s', async (s, ctx) => {
    await s.open();
    await s.page.evaluate(() => {
      window.korvalSaid = [];
      new MutationObserver(() => window.korvalSaid.push([performance.now(), document.getElementById('announce').textContent]))
        .observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });
    });
    await s.runTo(3);
    const tree = await accessibleText(s, 'Text on the clock\'s screen');
    const debt = /\$[0-9]{1,3}(,[0-9]{3}){4}\.[0-9]{2}/.exec(tree);
    assert.ok(debt, 'no debt figure in the tree');
    // Brought up to date at least every second: between korval-sim's figures at 2 and 3 s.
    const at = (seconds) => dollars(/\$[0-9,]+\.[0-9]{2}/.exec(simText(ctx, [], seconds)[5])[0]);
    assert.ok(dollars(debt[0]) >= at(2) && dollars(debt[0]) <= at(3), `${debt[0]} is not the debt of the last second`);
    const perTaxpayer = /\$[0-9,]+\.[0-9]{2}/.exec(simText(ctx, [], 3)[11])[0];
    assert.ok(tree.includes(perTaxpayer), `no ${perTaxpayer} per taxpayer in the tree`);
    await s.runTo(35);
    const said = (await s.page.evaluate(() => window.korvalSaid)).filter(([, text]) => /Debt Increase in Real Time: \$/.test(text));
    assert.ok(said.length >= 3, `the figures were said ${said.length} times in 35 s`);
    for (let i = 1; i < said.length; ++i) assert.ok(said[i][0] - said[i - 1][0] >= 9999, `said again after ${said[i][0] - said[i - 1][0]} ms`);
    assert.match(said[0][1], /Debt Burden per Taxpayer: \$[0-9,]+\.[0-9]{2}/);
  }],

  ['a new screen is said when it appears', async (s) => {
    await s.open();
    await s.play([[1, 'h']], 2);
    assert.match(await s.page.textContent('#announce'), /HELP MENU[\s\S]*\[B\]ackground on KORVAL/);
    await s.play([[2, 'u']], 3);
    assert.match(await s.page.textContent('#announce'), /Enter National Debt \[Default = 4217332692117\]/);
  }],

  ...[
    ['the main screen', {}, []],
    ['the update dialog on a phone', PHONE, [[1, 'u']]],
    ['the help menu on a tablet', TABLET_PORTRAIT, [[1, 'h']]],
  ].map(([what, options, script]) => [`axe finds no accessibility fault on ${what}`, async (s) => {
    await s.open(options);
    await s.play(script, 2);
    assert.deepEqual(await axeViolations(s), []);
  }]),

  ['Tab reaches the buttons, Enter and Space press them, Escape gives the keys back', async (s) => {
    await s.open();
    await s.runTo(1);
    const focused = () => s.page.evaluate(() => document.activeElement.id);
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), 'save-picture');
    assert.notEqual(await s.page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none', 'focus not shown');
    await s.page.keyboard.press('Tab');
    await s.page.keyboard.press('Tab');
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), 'download-figures');
    await s.page.keyboard.press('Enter');
    await waitFor(async () => /No figures saved yet/.test(await s.page.textContent('#note')), 'Enter did not press the button');
    await s.page.keyboard.press('Shift+Tab');
    await s.page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'fullscreen');
    await s.page.keyboard.press(' ');
    await waitFor(async () => (await s.page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id)) === 'stage',
      'Space did not press the button');
    // In full screen the keys are the program's, wherever the focus was.
    assert.equal(await focused(), 'screen');
    await s.page.evaluate(() => document.exitFullscreen());
    await waitFor(async () => (await s.page.evaluate(() => document.fullscreenElement)) === null, 'full screen did not end');
    await s.page.keyboard.press('Tab');
    assert.equal(await focused(), 'save-picture');
    await s.page.keyboard.press('Escape');
    assert.equal(await focused(), 'screen');
    await s.press('h');
    await s.runTo(2);
    await expectSimPicture(s, 'keys-back-after-escape', [[1, 'h']], 2);
  }],

  ['in a line input Tab is the program\'s, and a click on the picture gives the keys back', async (s) => {
    await s.open();
    await s.page.keyboard.press('Tab');
    await s.page.mouse.click(400, 200);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'screen');
    await s.play([[1, 'u'], [2, '12{Tab}3']], 3);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'screen');
    await expectSimPicture(s, 'tab-in-line-input', [[1, 'u'], [2, '12{Tab}3']], 3);
  }],

  ['the page leaves the keys the program has no use for on the main screen to the browser', async (s) => {
    await s.open();
    await s.runTo(1);
    const prevented = (init) => s.page.evaluate((i) => {
      const e = new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true });
      document.getElementById('screen').dispatchEvent(e);
      return e.defaultPrevented;
    }, init);
    for (const key of ['F1', 'F3', 'F5', 'F6', 'F7', 'F10', 'Tab', 'Backspace', 'PageDown', 'Home', 'Enter', '7']) {
      assert.equal(await prevented({ key }), false, `${key} was taken on the main screen`);
    }
    assert.equal(await prevented({ key: 'ArrowLeft', altKey: true }), false, 'Alt+Left was taken');
    assert.equal(await prevented({ key: 'z' }), true, 'a letter was not taken');
    await s.play([[1.5, 'u']], 2);
    for (const key of ['Home', 'Backspace', 'Tab', '7']) assert.equal(await prevented({ key }), true, `${key} was not taken in the entry`);
  }],

  ['a key held for 300 repeats does not hold up the next: help opens within half a second', async (s, ctx) => {
    await s.open();
    await s.runTo(1);
    for (let i = 0; i < 301; ++i) await s.page.keyboard.down('x');
    await s.page.keyboard.up('x');
    await s.page.keyboard.press('h');
    await s.runTo(1.5);
    await expectSimPicture(s, 'held-key-then-help', [[1, 'x h']], 1.5);
  }],

  // The screen kept on for a wall tablet, through a stand-in for the browser's lock.
  ['the screen is kept on while shown, let go when hidden, taken again, and the button turns it off', async (s) => {
    await s.open({
      initScript: `(() => {
        window.korvalLocks = [];
        const wakeLock = { request: (type) => {
          const lock = { type, released: false, listeners: [], addEventListener(n, f) { this.listeners.push(f); },
            release() { this.released = true; this.listeners.forEach((f) => f()); return Promise.resolve(); } };
          window.korvalLocks.push(lock);
          return Promise.resolve(lock);
        } };
        Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => wakeLock });
      })()`,
    });
    const locks = () => s.page.evaluate(() => window.korvalLocks.map((l) => `${l.type}:${l.released ? 'released' : 'held'}`));
    const setHidden = (hidden) => s.page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await waitFor(async () => (await locks()).length === 1, 'no wake lock asked for');
    assert.deepEqual(await locks(), ['screen:held']);
    await setHidden(true);
    assert.deepEqual(await locks(), ['screen:released']);
    await setHidden(false);
    await waitFor(async () => (await locks()).length === 2, 'not taken again when shown');
    assert.deepEqual(await locks(), ['screen:released', 'screen:held']);
    assert.ok(await s.page.isVisible('#stay-awake'));
    await s.page.click('#stay-awake');
    assert.deepEqual(await locks(), ['screen:released', 'screen:released']);
    await setHidden(true);
    await setHidden(false);
    assert.equal((await locks()).length, 2, 'taken again after it was turned off');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('korval.page.stay-awake')), 'off');
  }],

  ['without the wake lock and full screen APIs the page goes on; full screen says why it cannot', async (s) => {
    await s.open({
      initScript: `(() => {
        Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => undefined });
        delete Element.prototype.requestFullscreen;
      })()`,
    });
    assert.equal(await s.page.isVisible('#stay-awake'), false);
    assert.equal(await s.page.textContent('#note'), '');
    await s.page.click('#fullscreen');
    assert.match(await s.page.textContent('#note'), /no full screen/);
    await s.runTo(2);
    await expectSimPicture(s, 'without-apis', [], 2);
  }],

  ['a save the browser refuses from the update dialog is said in the bar', async (s) => {
    await s.open({
      initScript: `Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };`,
    });
    await s.play([[1, 'u'], [2, '500000000000{Enter}'], [2.5, '4300000000000{Enter}'], [3, '{Enter}'], [3.5, 'y{Enter}']], 4);
    assert.match(await s.page.textContent('#note'), /storage is full: the new figures are not saved/);
  }],

  ['another tab\'s save reaches this tab at its next pass through the reload point', async (s, ctx) => {
    const line = '4300000000000,500000000000,1.124922E+08\r\n';
    const dir = fs.mkdtempSync(path.join(ctx.work, 'other-tab-'));
    fs.writeFileSync(path.join(dir, 'KORVALDT.DAT'), line, 'latin1');
    await s.open();
    await s.runTo(1);
    await s.page.evaluate(() => window.addEventListener('storage', () => { window.korvalStorageSeen = true; }));
    const other = await s.context.newPage();
    await other.goto(`${ctx.url}manifest.webmanifest`);
    await other.evaluate(([k, v]) => localStorage.setItem(k, v), [FIGURES_KEY, line]);
    await other.close();
    await waitFor(() => s.page.evaluate(() => window.korvalStorageSeen === true), 'the storage event never reached the page');
    await s.play([[2, 'f']], 3);
    await expectSimPicture(s, 'facts-after-other-tab', [[2, 'f']], 3, dir);
  }],

  ['a stored line is read as bytes: a character beyond one byte is its UTF-8, not its low byte', async (s, ctx) => {
    // U+0134 would read as the digit 4 if cut to its low byte.
    const stored = '\u0134300000000000,500000000000,1.124922E+08\r\n';
    const dir = fs.mkdtempSync(path.join(ctx.work, 'wide-'));
    fs.writeFileSync(path.join(dir, 'KORVALDT.DAT'), Buffer.from(stored, 'utf8'));
    await s.open({ initScript: `localStorage.setItem(${JSON.stringify(FIGURES_KEY)}, ${JSON.stringify(stored)});` });
    await s.play([[1, 'f']], 2);
    await expectSimPicture(s, 'wide-stored-line', [[1, 'f']], 2, dir);
    const [download] = await Promise.all([s.page.waitForEvent('download'), s.page.click('#download-figures')]);
    assert.deepEqual(fs.readFileSync(await download.path()), Buffer.from(stored, 'utf8'));
  }],

  ['the single file still opens from disk, without a manifest or a service worker', async (s, ctx) => {
    const context = await ctx.browser.newContext();
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(`file://${path.join(ctx.site, 'index.html')}`);
      await page.waitForFunction(() => /Press \[H\]elp/.test(document.getElementById('mirror').textContent), null, { timeout: 10000 });
      assert.equal(await page.evaluate(() => document.querySelector('link[rel=manifest]')), null);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }],

  // Installed and offline: a profile of its own, since a browser's private windows
  // install nothing.
  ['the page can be installed, and once loaded starts offline', async (s, ctx) => {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korval-profile-'));
    const context = await chromium.launchPersistentContext(profile, { ...launchOptions(), viewport: { width: 800, height: 600 } });
    try {
      const page = context.pages()[0] || await context.newPage();
      await page.goto(ctx.url);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null || navigator.serviceWorker.ready.then(() => true),
        null, { timeout: 10000 });
      await page.waitForFunction(async () => Boolean(await caches.match('./')) && Boolean(await caches.match('icons/korval-400.png')),
        null, { timeout: 10000, polling: 50 });
      const cdp = await context.newCDPSession(page);
      await waitFor(async () => (await cdp.send('Page.getAppManifest')).url !== '', 'no manifest');
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      await context.setOffline(true);
      await page.reload();
      await page.waitForFunction(() => Module.korval.firstPictureAt !== null, null, { timeout: 10000 });
      await page.waitForFunction(() => /Press \[H\]elp/.test(document.getElementById('mirror').textContent), null, { timeout: 10000 });
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }],
];

module.exports = { TESTS };
