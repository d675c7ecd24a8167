'use strict';
// What the access tests look at and stand in for: touch devices and taps, korval-sim's
// text, the accessibility tree and axe, what the live regions say, a screen wake lock.
const { execFileSync } = require('node:child_process');
const { START, waitFor } = require('./harness');

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, context: { hasTouch: true, isMobile: true } };
const TABLET_LANDSCAPE = { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } };
const TABLET_PORTRAIT = { viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } };
const TOUCH_DEVICES = [['a phone', PHONE], ['a tablet held level', TABLET_LANDSCAPE], ['a tablet held upright', TABLET_PORTRAIT]];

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

// The lines the page offers a reader for the screen, as assistive technology gets them.
async function mirrorLines(s) {
  return (await accessibleText(s, 'Text on the clock\'s screen')).split('\n');
}

// Records what each live region says, with the page's time, and whether the homes
// screen came up meanwhile.
const watchSpeech = `document.addEventListener('DOMContentLoaded', () => {
  window.korvalSaid = [];
  window.korvalHomesSeen = false;
  for (const el of document.querySelectorAll('[aria-live], [role=status], [role=alert], [role=log]')) {
    new MutationObserver(() => { if (el.textContent) window.korvalSaid.push([performance.now(), el.textContent]); })
      .observe(el, { childList: true, characterData: true, subtree: true });
  }
  const mirror = document.getElementById('mirror');
  new MutationObserver(() => { if (/Home Equivalents/.test(mirror.textContent)) window.korvalHomesSeen = true; })
    .observe(mirror, { childList: true, characterData: true, subtree: true });
});`;

// A stand-in for the browser's screen wake lock that records the locks asked for.
const FAKE_WAKE_LOCK = `(() => {
  window.korvalLocks = [];
  const wakeLock = { request: (type) => {
    const lock = { type, released: false, listeners: [], addEventListener(n, f) { this.listeners.push(f); },
      release() { this.released = true; this.listeners.forEach((f) => f()); return Promise.resolve(); } };
    window.korvalLocks.push(lock);
    return Promise.resolve(lock);
  } };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => wakeLock });
})();`;

function locksOf(s) {
  return s.page.evaluate(() => window.korvalLocks.map((l) => `${l.type}:${l.released ? 'released' : 'held'}`));
}

function dollars(text) {
  return Number(text.replace(/[$,\s]/g, ''));
}

module.exports = {
  PHONE, TABLET_LANDSCAPE, TABLET_PORTRAIT, TOUCH_DEVICES, waitFor, tapCell, tapKeys, simText,
  accessibleText, axeViolations, mirrorLines, watchSpeech, FAKE_WAKE_LOCK, locksOf, dollars,
};
