'use strict';
// The page's tests: pictures that must equal korval-sim's for the same clock and keys,
// then what only a page has (its storage, files, full screen, pictures, its end).
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  FIGURES_KEY, expectSamePicture, expectSimPicture, simIndices, difference, regionDifference, toIndices, waitFor,
} = require('./harness');
const { decodePng } = require('./png');

// [name, key script ([seconds, keys] ...), seconds]. Keys are written as korval-sim's
// key scripts write them.
const PICTURES = [
  ['main screen after 1 s', [], 1],
  ['main screen after 25 s, cars and statistics', [], 25],
  ['homes screen (T)', [[1, 't']], 4],
  ['help menu (H)', [[1, 'h']], 2],
  ['facts page (F)', [[1, 'f']], 3],
  ['update dialog with an entry typed (U)', [[1, 'u'], [2, '500000000000']], 3],
  // Every other command key, both cases, and what the screens do with their own keys.
  ['help menu (M)', [[1, 'M']], 2],
  ['help passes its key on (H then F)', [[1, 'h'], [2, 'f']], 3],
  ['pork article (P), paged with B', [[1, 'p'], [2, 'B']], 3],
  ['S&L article (S), left with Esc', [[1, 's'], [2, '{Esc}']], 3],
  ['about screen (B)', [[1, 'b']], 2],
  ['background page (B then B)', [[1, 'B'], [2, 'b']], 3],
  ['facts page left with Enter', [[1, 'F'], [2, '{Enter}']], 3],
  ['homes screen (T) ended by a key', [[1, 'T'], [3, 'x']], 4],
  ['distribution notice (R)', [[1, 'r']], 2],
  ['update dialog answered to the save question', [[1, 'U'], [2, '500000000000{Enter}'], [2.5, '{Enter}'], [3, '{Enter}']], 4],
  ['line input editing keys', [[1, 'u'], [2, '12345{Left}{Left}{Del}9{Home}{Ins}7{End}{Backspace}{Right}{Ctrl+Left}8']], 3],
  ['keys without a command leave the main screen alone', [[1, '{F1} {F5} {F10} {Up} {Down} {Home} {End} {Ins} {Del} z 7']], 2],
  ['Ctrl+C in line input: the report', [[1, 'u'], [2, '12{Ctrl+C}']], 3],
];

const pictureTests = PICTURES.map(([name, script, seconds]) => [
  name,
  async (s) => {
    await s.open();
    await expectSamePicture(s, slug(name), script, seconds);
  },
]);

function slug(name) {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
}

async function stoppedState(s) {
  return s.page.evaluate(() => ({
    status: Module.korval.stoppedStatus,
    shown: getComputedStyle(document.getElementById('stopped')).display !== 'none',
    text: document.getElementById('stopped').innerText,
  }));
}

// The debt and the per-taxpayer figure inside their frames.
const FIGURE_RECTS = [[48, 80, 215, 95], [88, 176, 167, 191]];

const SAVE_KEYS = [[1, 'u'], [2, '500000000000{Enter}'], [2.5, '4300000000000{Enter}'], [3, '{Enter}'], [3.5, 'y{Enter}']];

const TESTS = [
  ...pictureTests,

  ['Q stops the clock and the page says how to start it again', async (s) => {
    await s.open();
    await s.play([[1, 'q']], 1.5);
    const st = await stoppedState(s);
    assert.equal(st.status, 0);
    assert.ok(st.shown, 'the stopped message is not shown');
    assert.match(st.text, /The clock has stopped\. Reload the page to start it again\./);
    // Keys now belong to the browser again.
    await s.press('h');
    assert.equal((await stoppedState(s)).status, 0);
  }],

  ['Ctrl+C in line input ends the program after a key', async (s) => {
    await s.open();
    await s.play([[1, 'u'], [2, '12{Ctrl+C}']], 3);
    assert.equal((await stoppedState(s)).status, null, 'stopped before the report had its key');
    await s.play([[3, 'x']], 3.5);
    const st = await stoppedState(s);
    assert.equal(st.status, 0);
    assert.ok(st.shown);
  }],

  ['the update dialog saves into localStorage and a reload shows the new figures', async (s, ctx) => {
    const dir = fs.mkdtempSync(path.join(ctx.work, 'save-'));
    await s.open();
    await s.play(SAVE_KEYS, 4);
    await expectSimPicture(s, 'after-save', SAVE_KEYS, 4, dir);
    // The same 41-byte line korval-sim writes to its file.
    const line = fs.readFileSync(path.join(dir, 'KORVALDT.DAT'), 'latin1');
    assert.equal(line.length, 41);
    assert.equal(await s.storage(), line);
    // A reload starts the program afresh, reading the stored line as it reads the file;
    // the page's clock stands at 4 s then, and korval-sim starts there too.
    await s.page.reload();
    await s.waitForPicture();
    const fresh = fs.mkdtempSync(path.join(ctx.work, 'reload-'));
    fs.writeFileSync(path.join(fresh, 'KORVALDT.DAT'), line, 'latin1');
    await s.page.clock.runFor(1000);
    await expectSimPicture(s, 'after-reload', [], 1, fresh, '12:00:04');
  }],

  ['a figures file loaded through the page is used, and can be downloaded again', async (s, ctx) => {
    const line = '4300000000000,500000000000,1.124922E+08\r\n';
    const dir = fs.mkdtempSync(path.join(ctx.work, 'load-'));
    fs.writeFileSync(path.join(dir, 'KORVALDT.DAT'), line, 'latin1');
    await s.open();
    await s.runTo(1);
    await s.page.setInputFiles('#figures-file', { name: 'KORVALDT.DAT', mimeType: 'application/octet-stream', buffer: Buffer.from(line, 'latin1') });
    await waitFor(async () => (await s.storage()) === line, 'the loaded file never reached localStorage');
    // The facts page shows the figures the program reads at its reload point.
    await expectSamePicture(s, 'facts-after-load', [[2, 'f']], 3, dir);
    const [download] = await Promise.all([s.page.waitForEvent('download'), s.page.click('#download-figures')]);
    assert.equal(download.suggestedFilename(), 'KORVALDT.DAT');
    assert.equal(fs.readFileSync(await download.path(), 'latin1'), line);
  }],

  ['a file too large to be figures is refused with a message', async (s) => {
    await s.open();
    await s.page.setInputFiles('#figures-file', { name: 'big.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(100000, 65) });
    await waitFor(async () => /too large/.test(await s.page.textContent('#note')), 'no message for a large file');
    assert.equal(await s.storage(), null);
  }],

  ...['QuotaExceededError', 'SecurityError'].map((error) => [`storage that refuses the save (${error}) leaves the old line and the clock goes on`, async (s, ctx) => {
    const old = '4300000000000,500000000000,1.124922E+08\r\n';
    await s.open({
      initScript: `(() => {
        localStorage.setItem(${JSON.stringify(FIGURES_KEY)}, ${JSON.stringify(old)});
        Storage.prototype.setItem = function () { throw new DOMException('refused', ${JSON.stringify(error)}); };
      })()`,
    });
    await s.play(SAVE_KEYS, 4);
    assert.equal(await s.storage(), old);
    assert.equal((await stoppedState(s)).status, null);
    // Back on the main screen with the old figures, as after answering N.
    const dir = fs.mkdtempSync(path.join(ctx.work, `refused-${error}-`));
    fs.writeFileSync(path.join(dir, 'KORVALDT.DAT'), old, 'latin1');
    const answeredNo = SAVE_KEYS.slice(0, -1).concat([[3.5, 'n{Enter}']]);
    const expected = simIndices(ctx, 'refused-save', answeredNo, 4, dir);
    const actual = await s.canvasIndices();
    const d = difference(actual, expected);
    // The typed answer itself may stay on the screen: only the figures must agree.
    assert.equal(regionDifference(actual, expected, FIGURE_RECTS), 0,
      `the figures differ from the old ones' (${d.cells.join(', ')})`);
  }]),

  ['F11 and Alt+Enter switch full screen on and off, and never reach the program', async (s) => {
    await s.open();
    const full = () => s.page.evaluate(() => document.fullscreenElement ? document.fullscreenElement.id : null);
    await s.page.keyboard.press('F11');
    await waitFor(async () => (await full()) === 'stage', 'F11 did not go full screen');
    await s.page.keyboard.press('F11');
    await waitFor(async () => (await full()) === null, 'F11 did not leave full screen');
    await s.page.keyboard.press('Alt+Enter');
    await waitFor(async () => (await full()) === 'stage', 'Alt+Enter did not go full screen');
    await s.page.keyboard.press('Alt+Enter');
    await waitFor(async () => (await full()) === null, 'Alt+Enter did not leave full screen');
    await s.page.click('#fullscreen');
    await waitFor(async () => (await full()) === 'stage', 'the button did not go full screen');
    await s.page.evaluate(() => document.exitFullscreen());
    await expectSamePicture(s, 'after-fullscreen', [], 2);
  }],

  ['Ctrl+S and the button save the picture as a PNG named by date and time', async (s) => {
    await s.open();
    await s.runTo(1);
    for (const save of [() => s.page.keyboard.press('Control+s'), () => s.page.click('#save-picture')]) {
      const [download] = await Promise.all([s.page.waitForEvent('download'), save()]);
      assert.equal(download.suggestedFilename(), 'korval-19930315-120001.png');
      const img = decodePng(fs.readFileSync(await download.path()));
      assert.equal(img.width, 640);
      assert.equal(img.height, 480);
      assert.equal(difference(toIndices(img.rgba), await s.canvasIndices()).count, 0);
    }
  }],

  // A whole scale where it gives at least 80 % of the largest fitting width, the largest
  // fitting size otherwise; always inside the stage, centred, in the picture's shape.
  ['the picture fills the window in its shape, at a whole scale where that uses most of it', async (s) => {
    const size = () => s.page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      const st = document.getElementById('stage');
      return { w: r.width, h: r.height, centre: r.left + r.width / 2, middle: window.innerWidth / 2,
        stageW: st.clientWidth, stageH: st.clientHeight };
    });
    await s.open({ viewport: { width: 1400, height: 1100 } });
    let z = await size();
    assert.deepEqual([z.w, z.h], [1280, 960]);
    assert.ok(Math.abs(z.centre - z.middle) <= 1, 'not centred');
    // A laptop's window: 1x would leave most of it black, so the height is filled.
    await s.page.setViewportSize({ width: 1000, height: 700 });
    await waitFor(async () => (await size()).w !== 1280, 'did not follow the resize');
    z = await size();
    assert.equal(z.h, z.stageH);
    assert.ok(Math.abs(z.w - (z.h * 4) / 3) <= 1, `not 4:3: ${z.w} x ${z.h}`);
    await s.context.close();
    // Two device pixels to a CSS pixel: 1000 x 790 CSS pixels hold the picture three
    // times (1920 x 1440 device pixels), shown as 960 x 720 CSS pixels.
    await s.open({ viewport: { width: 1000, height: 790 }, deviceScaleFactor: 2 });
    z = await size();
    assert.deepEqual([z.w, z.h], [960, 720]);
    await s.context.close();
    // A phone held upright: the picture takes the whole width, 390 CSS pixels.
    await s.open({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 });
    z = await size();
    assert.ok(Math.abs(z.w - 390) <= 0.5, `${z.w} wide on a 390-pixel phone`);
  }],

  ['a page shown again after more than a second hidden passes through the reload point', async (s, ctx) => {
    await s.open();
    await s.runTo(5);
    const setHidden = (hidden) => s.page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await s.runTo(7);
    await setHidden(false);
    await s.runTo(7.5);
    const actual = await s.canvasIndices();
    // The page came back during the tick that began at about 6.96 s; at its end the
    // main screen is rebuilt from the date and time, as for a command key polled at
    // that tick's start (a screen that goes at once, F and Enter, leaves no trace).
    const rebuilt = simIndices(ctx, 'rebuilt-after-hidden', [[6.95, 'f{Enter}']], 7.5);
    assert.equal(difference(actual, rebuilt).count, 0, 'the main screen was not rebuilt from the date and time');
    // Just ticking on would show another debt.
    const ticked = simIndices(ctx, 'ticked-to-7.5s', [], 7.5);
    assert.notEqual(regionDifference(actual, ticked, FIGURE_RECTS), 0, 'the debt shown just ticked on');
  }],

  ['hidden for less than a second, the page just goes on', async (s, ctx) => {
    await s.open();
    await s.runTo(5);
    await s.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await s.runTo(5.5);
    await s.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await s.runTo(7.5);
    assert.equal(difference(await s.canvasIndices(), simIndices(ctx, 'ticked-to-7.5s', [], 7.5)).count, 0);
  }],

  // The wall clock set back an hour under the page (as when daylight saving time ends),
  // while its monotonic clock runs on: the page goes on ticking, and the debt follows
  // the new time of day, as korval-sim's clock step shows it.
  ['the wall clock set back an hour: the page ticks on and follows it', async (s, ctx) => {
    await s.open();
    await s.runTo(5);
    await s.page.clock.setSystemTime(new Date(Date.parse('1993-03-15T11:00:05Z')));
    await s.runTo(7);
    const actual = await s.canvasIndices();
    const stepped = simIndices(ctx, 'clock-set-back', [], 7, undefined, undefined, ['--clock-step', '5:-3600']);
    assert.equal(difference(actual, stepped).count, 0, 'the page did not follow the wall clock as korval-sim does');
    const ticked = simIndices(ctx, 'ticked-to-7s', [], 7);
    assert.notEqual(regionDifference(actual, ticked, FIGURE_RECTS), 0, 'the debt shown ignored the clock change');
  }],

  ['the page as the README shows it', async (s, ctx) => {
    if (!ctx.shot) return;
    await s.open({ viewport: { width: 760, height: 540 } });
    await s.runTo(25);
    await s.page.screenshot({ path: ctx.shot });
  }],
];

module.exports = { TESTS };
