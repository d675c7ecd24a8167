'use strict';
// The page for people without a keyboard or a mouse, with a screen reader, on a phone or
// a wall tablet: touch, the screen's text, keyboard focus, the screen kept on, install
// and offline, and the keys the page leaves to the browser. Pictures are still
// korval-sim's for the same keys.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { FIGURES_KEY, expectSimPicture, launchOptions } = require('./harness');
const { decodePng } = require('./png');
const {
  PHONE, TABLET_LANDSCAPE, TABLET_PORTRAIT, TOUCH_DEVICES, waitFor, tapCell, tapKeys, simText,
  accessibleText, axeViolations, mirrorLines, watchSpeech, FAKE_WAKE_LOCK, locksOf, dollars,
} = require('./access');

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

  // Small screens: the picture keeps its size when a note shows or an entry begins.
  ...[
    ['a phone held level', { viewport: { width: 568, height: 320 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } }, 300],
    ['a small phone held upright', { viewport: { width: 320, height: 480 }, deviceScaleFactor: 2, context: { hasTouch: true, isMobile: true } }, 300],
    ['a phone held upright', PHONE, 300],
    ['a tablet held level', TABLET_LANDSCAPE, 600],
    ['a desktop window', {}, 640],
  ].map(([device, options, width]) => [`on ${device} the picture stays put when a note shows and in the update dialog`, async (s) => {
    await s.open(options);
    const box = () => s.page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map(Math.round);
    });
    await s.runTo(1);
    const before = await box();
    await s.page.evaluate(() => document.getElementById('download-figures').click());
    await s.runTo(1.5);
    assert.match(await s.page.textContent('#note'), /No figures saved yet/);
    assert.deepEqual(await box(), before, 'the picture moved when the note showed');
    await s.press('u');
    await s.runTo(2.5);
    assert.deepEqual(await box(), before, 'the picture moved when the entry began');
    assert.ok(before[2] >= width, `the picture is ${before[2]} CSS pixels wide in the dialog`);
    const keyBar = await s.page.isVisible('#keys button[data-key="Enter"]');
    assert.equal(keyBar, Boolean(options.context), 'the key bar for the entry');
    if (keyBar) {
      // In sight without scrolling the bar.
      const enter = await s.page.evaluate(() => document.querySelector('#keys button[data-key="Enter"]').getBoundingClientRect().bottom);
      assert.ok(enter <= options.viewport.height, `Enter is out of sight at ${enter}`);
    }
  }]),

  ['the entry field has a visible label, and after Y the key bar shows Enter as the next key', async (s) => {
    await s.open(PHONE);
    await s.runTo(1);
    await tapKeys(s, ['U']);
    await s.runTo(2);
    assert.ok(await s.page.isVisible('#entry-label'), 'no label shown');
    assert.equal(await s.page.evaluate(() => document.getElementById('entry').labels[0].textContent), 'Your entry:');
    await tapKeys(s, ['Enter']);
    await s.runTo(2.5);
    await tapKeys(s, ['Enter']);
    await s.runTo(3);
    await tapKeys(s, ['Enter']);
    await s.runTo(3.5);
    const next = () => s.page.evaluate(() => document.querySelectorAll('#keys button.next-key[aria-label="Enter, next"]').length);
    assert.equal(await next(), 0, 'Enter shown as next before the answer');
    await tapKeys(s, ['Y']);
    await s.runTo(4);
    assert.equal(await next(), 1, 'Enter is not shown as the next key after Y');
    assert.equal(await s.page.evaluate(() => document.querySelector('#keys .next-key').dataset.key), 'Enter');
    await tapKeys(s, ['Enter']);
    await s.runTo(5);
    assert.equal(await next(), 0, 'Enter still shown as next on the main screen');
  }],

  ['the manifest offers 512 x 512 icons, a maskable one with the Earth inside the mask\'s safe circle', async (s, ctx) => {
    const manifest = JSON.parse(fs.readFileSync(path.join(ctx.site, 'manifest.webmanifest'), 'utf8'));
    const icon = (purpose) => manifest.icons.find((i) => i.sizes === '512x512' && i.purpose === purpose);
    assert.ok(icon('any'), 'no 512 x 512 icon');
    assert.ok(icon('maskable'), 'no maskable icon');
    const sw = fs.readFileSync(path.join(ctx.site, 'sw.js'), 'utf8');
    for (const i of manifest.icons) {
      assert.ok(sw.includes(`'${i.src}'`), `${i.src} is not kept for offline use`);
      const img = decodePng(fs.readFileSync(path.join(ctx.site, i.src)));
      assert.equal(`${img.width}x${img.height}`, i.sizes, i.src);
    }
    const m = decodePng(fs.readFileSync(path.join(ctx.site, icon('maskable').src)));
    let outside = 0, inside = 0;
    for (let y = 0; y < 512; ++y) {
      for (let x = 0; x < 512; ++x) {
        const at = (y * 512 + x) * 4;
        assert.equal(m.rgba[at + 3], 255, `a transparent pixel at ${x}, ${y} of the maskable icon`);
        const lit = m.rgba[at] + m.rgba[at + 1] + m.rgba[at + 2] > 0;
        const r = Math.hypot(x + 0.5 - 256, y + 0.5 - 256);
        if (lit && r > 0.4 * 512) ++outside;
        if (lit) ++inside;
      }
    }
    assert.equal(outside, 0, 'the Earth reaches beyond the safe circle');
    assert.ok(inside > 0.3 * 512 * 512, 'the maskable icon is nearly empty');
  }],

  // The screen's text for screen readers, read as a person sees it.
  ['the main screen reads as separate lines: the two headings and each panel apart', async (s) => {
    await s.open();
    await s.runTo(3);
    const lines = await mirrorLines(s);
    for (const line of ['U.S. NATIONAL DEBT - 1993 by Halvor', 'Debt Increase in Real Time', 'Debt Increase in Automobile Equivalents',
      'Debt Burden per Taxpayer', 'Debt Burden per Capita = $17,848.04', 'Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit']) {
      assert.ok(lines.includes(line), `no line "${line}" of its own: ${JSON.stringify(lines)}`);
    }
    assert.ok(lines.some((l) => /^\$4,438,983,[0-9]{3},[0-9]{3}\.[0-9]{2}$/.test(l)), 'the debt is not a line of its own');
    assert.ok(!lines.includes('Over the main screen.'));
  }],

  // A window over the main screen: its own lines, and none that also holds what lies
  // behind it. The fragments are the main screen's texts that stay in sight around the
  // windows; the facts page is a screen of its own, with nothing behind it.
  ...[
    ['the help menu', [[1, 'h']], 2, ['HELP MENU', '[B]ackground on KORVAL', '[F]acts about the Debt', '[Q]uit - ends the program.', 'Press B,H,P,R,S,T,U or Q'], true],
    ['the first page of the pork article', [[1, 'p']], 2, ['PORK-BARREL SPENDING', 'How Your Tax Dollars Get Carved Up',
      'bills to run the government. Tucked among the', 'WHAT IS AN EARMARK?', 'Press [F]orward, [B]ack, [Esc]ape'], true],
    ['the first page of the S&L article', [[1, 's']], 2, ['THE SAVINGS AND LOAN BILL', 'Who Lost the Money, and Who Pays It',
      'was the quiet bank on Main Street. It', 'Press [F]orward, [B]ack, [Esc]ape'], true],
    ['the distribution notice', [[1, 'r']], 2, ['FEEL FREE TO COPY AND DISTRIBUTE AS MANY COPIES AS YOU LIKE',
      'Korval Software, 418 Alder Creek Road', 'Press any key to continue.'], true],
    ['the facts page', [[1, 'f']], 2, ['Some Interesting Facts about the National Debt.', '$ 40 Billion per Month', 'Press Enter?'], false],
    ['the debt prompt', [[1, 'u']], 2, ['Enter National Debt [Default = 4217332692117]'], true],
    ['the deficit prompt', [[1, 'u'], [2, '{Enter}']], 3, ['Enter Deficit [Default = 483000000000]'], true],
    ['the taxpayers prompt', [[1, 'u'], [2, '{Enter}'], [2.5, '{Enter}']], 3.5, ['Enter Taxpayers [Default = 112492218]'], true],
    ['the save question', [[1, 'u'], [2, '{Enter}'], [2.5, '{Enter}'], [3, '{Enter}']], 4, ['Save new data to KORVALDT.DAT file ? [Y or N]?'], true],
  ].map(([screen, script, seconds, expected, over]) => [`the accessibility tree holds ${screen} alone`, async (s) => {
    await s.open();
    await s.play(script, seconds);
    const lines = await mirrorLines(s);
    for (const line of expected) assert.ok(lines.includes(line), `no line "${line}" on ${screen}: ${JSON.stringify(lines)}`);
    const behind = ['NATIONAL DEBT - 1993', 'Debt Increase', 'Equivalents', 'valents', 'Debt Burden per', 'Trillions', '$4,438,983',
      '$39,4', 'Capita', 'FY 80', 'Conservative', 'Worst Case', 'Press [H]elp'];
    for (const line of lines) {
      for (const piece of behind) assert.ok(!line.includes(piece), `"${line}" on ${screen} holds "${piece}" of the screen behind`);
    }
    assert.equal(lines.includes('Over the main screen.'), over, `the main screen behind ${screen}`);
  }]),

  ['two minutes on the main screen, homes cycle included, say at most four things', async (s) => {
    await s.open({ initScript: watchSpeech });
    await s.runTo(120);
    const { said, homes } = await s.page.evaluate(() => ({ said: window.korvalSaid, homes: window.korvalHomesSeen }));
    assert.ok(homes, 'no homes screen within the two minutes');
    assert.ok(said.length >= 1 && said.length <= 4, `${said.length} utterances: ${JSON.stringify(said)}`);
    assert.equal(said[0][1], 'U.S. NATIONAL DEBT - 1993 by Halvor');
  }],

  ['the figures are said on F2 and by the button, behind a window too, and a new screen waits its second', async (s, ctx) => {
    await s.open({ initScript: watchSpeech });
    await s.runTo(3);
    await s.page.keyboard.press('F2');
    const said = () => s.page.evaluate(() => window.korvalSaid);
    const figures = (await said()).at(-1);
    const debt = /^Debt Increase in Real Time: (\$[0-9,]+\.[0-9]{2})\. Debt Burden per Taxpayer: \$39,460\.36\. Debt Burden per Capita: \$17,848\.04$/.exec(figures[1]);
    assert.ok(debt, `said "${figures[1]}"`);
    // Read as the screen stands when asked: between korval-sim's figures at 2.9 and 3 s.
    const at = (seconds) => dollars(/\$[0-9,]+\.[0-9]{2}/.exec(simText(ctx, [], seconds)[5])[0]);
    assert.ok(dollars(debt[1]) > at(2.8) && dollars(debt[1]) <= at(3), `${debt[1]} is not the debt shown at 3 s`);
    // A screen opened at once does not cut them off.
    await s.press('h');
    await s.runTo(5);
    const help = (await said()).at(-1);
    assert.equal(help[1], 'HELP MENU');
    assert.ok(help[0] - figures[0] >= 1000, `the help menu cut the figures after ${help[0] - figures[0]} ms`);
    await s.page.click('#read-figures');
    assert.match((await said()).at(-1)[1], /^Debt Increase in Real Time: \$[0-9,.]+\. Debt Burden per Taxpayer: \$39,460\.36\./);
    // The live text is brought up to date at least every second.
    await s.page.keyboard.press('Escape');
    await s.runTo(8);
    const tree = await accessibleText(s, 'Text on the clock\'s screen');
    const shown = dollars(/\$[0-9]{1,3}(,[0-9]{3}){4}\.[0-9]{2}/.exec(tree)[0]);
    // The help menu held the clock still: korval-sim's figures for the same keys.
    const keys = [[3, 'h'], [5, '{Esc}']];
    const then = (seconds) => dollars(/\$[0-9,]+\.[0-9]{2}/.exec(simText(ctx, keys, seconds)[5])[0]);
    assert.ok(shown >= then(7) && shown <= then(8), `${shown} is not the debt of the last second`);
  }],

  ['the figures are said at the interval chosen in the bar, and the choice is kept', async (s) => {
    await s.open({ initScript: watchSpeech });
    assert.equal(await s.page.inputValue('#figures-every'), '5', 'not every 5 minutes by default');
    await s.page.selectOption('#figures-every', '1');
    await s.page.focus('#screen');
    await s.runTo(150);
    const figures = (await s.page.evaluate(() => window.korvalSaid)).filter(([, text]) => /^Debt Increase in Real Time: \$/.test(text));
    assert.equal(figures.length, 2, JSON.stringify(figures));
    assert.ok(Math.abs(figures[1][0] - figures[0][0] - 60000) < 1500, `said ${figures[1][0] - figures[0][0]} ms apart`);
    await s.page.reload();
    await s.waitForPicture();
    assert.equal(await s.page.inputValue('#figures-every'), '1');
    await s.page.selectOption('#figures-every', 'off');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('korval.page.figures-every')), 'off');
  }],

  ['the picture is an application a desktop reader passes the command letters to', async (s) => {
    await s.open();
    await s.runTo(1);
    const cdp = await s.context.newCDPSession(s.page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    const app = nodes.find((n) => n.role && n.role.value === 'application');
    assert.ok(app, 'no application in the accessibility tree');
    assert.equal(app.name.value, 'KORVAL debt clock');
    assert.match(app.description.value, /H help, F facts, .*Q quit/);
    assert.equal(await s.page.evaluate(() => document.activeElement.getAttribute('role')), 'application');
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
    await s.open({ initScript: `${FAKE_WAKE_LOCK} localStorage.setItem('korval.page.stay-awake', 'on');` });
    const locks = () => locksOf(s);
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

  // On by itself where a screen is meant to stay on, off in a desktop browser's tab.
  ...[
    ['in a desktop browser tab', {}, '', false],
    ['on a touch screen', TABLET_LANDSCAPE, '', true],
    ['as an installed page', {}, `const m = window.matchMedia.bind(window);
      window.matchMedia = (q) => (/display-mode: (standalone|fullscreen)/.test(q) ? { matches: true, media: q, addEventListener() {} } : m(q));`, true],
    ['on a touch screen where it was turned off', TABLET_LANDSCAPE, `localStorage.setItem('korval.page.stay-awake', 'off');`, false],
  ].map(([where, options, setUp, on]) => [`stay awake is ${on ? 'on' : 'off'} by default ${where}`, async (s) => {
    await s.open({ ...options, initScript: `${FAKE_WAKE_LOCK} ${setUp}` });
    await s.runTo(1);
    if (on) await waitFor(async () => (await locksOf(s)).length === 1, 'no wake lock asked for');
    assert.deepEqual(await locksOf(s), on ? ['screen:held'] : []);
    assert.equal(await s.page.getAttribute('#stay-awake', 'aria-pressed'), on ? 'true' : 'false');
  }]),

  ['after Q the wake lock is let go and not taken again', async (s) => {
    await s.open({ ...TABLET_LANDSCAPE, initScript: FAKE_WAKE_LOCK });
    await waitFor(async () => (await locksOf(s)).length === 1, 'no wake lock asked for');
    await s.play([[1, 'q']], 2);
    await waitFor(() => s.page.isVisible('#stopped'), 'the page did not say the clock stopped');
    assert.deepEqual(await locksOf(s), ['screen:released']);
    await s.page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await s.runTo(3);
    assert.deepEqual(await locksOf(s), ['screen:released']);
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
