'use strict';
// The page around the program: it draws what the program presents, hands it keys (from
// the keyboard, from taps on the key names it prints, from a key bar on touch screens),
// wakes it from its sleeps, keeps its figures file in localStorage, offers its screen's
// text to screen readers, keeps a wall tablet's screen on, and offers what a web page
// can do that the desktop window does with keys (full screen, pictures, files).
// Everything is named korval... so nothing meets the names of Emscripten's own script.
// Three scripts, run in this order before the program's: this one (the page's settings
// and state, drawing, the screen's text and what is said of it), page_keys.js, and
// page_tools.js, which starts it all.
var KORVAL_FIGURES_KEY = 'korval.KORVALDT.DAT';
// The page's own settings, beside the figures.
var KORVAL_AWAKE_KEY = 'korval.page.stay-awake';
var KORVAL_KEYS_KEY = 'korval.page.touch-keys';
// A figures file is one short line; anything this large is something else.
var KORVAL_MAX_FIGURES_BYTES = 65536;
// Hidden longer than this, the page's timers were slowed down by the browser.
var KORVAL_HIDDEN_RESYNC_MS = 1000;
// Speech: a new screen is said once it has stood this long (it is drawn over several
// ticks), and only when a key brought it within KORVAL_KEY_REACH_MS, since what the clock
// does by itself (its cars, its homes cycle) is no news; a screen never cuts the figures
// within KORVAL_FIGURES_HOLD_MS.
var KORVAL_SCREEN_SETTLE_MS = 300;
var KORVAL_KEY_REACH_MS = 3000;
var KORVAL_FIGURES_HOLD_MS = 1000;
// How often the figures are said unasked, in minutes, as the bar's choice stores it.
var KORVAL_SPEECH_KEY = 'korval.page.figures-every';
var KORVAL_SPEECH_CHOICES = ['off', '1', '5', '15'];
var KORVAL_SPEECH_DEFAULT = '5';
// web::ScreenState.
var KORVAL_ANY_KEY = 0, KORVAL_LETTERS = 1, KORVAL_LINE_INPUT = 2;
// A tap this close to a key name, in CSS pixels, is taken for it: the names are a text
// cell high, and a finger needs 44 pixels.
var KORVAL_TAP_REACH = 22;

var korvalPage = {
  stage: document.getElementById('stage'),
  canvas: document.getElementById('screen'),
  // Desynchronized: a browser that can (Chromium) shows each change of the canvas by
  // itself rather than in a frame of the whole page, which at every tick walks the
  // page's tree, commits its layers and copies the whole picture for the compositor:
  // the clock changes a few small areas about nine times a second, and those frames
  // were most of what the ticking page cost. Other browsers ignore it.
  ctx: document.getElementById('screen').getContext('2d', { alpha: false, desynchronized: true }),
  image: null,
  host: 0,
  wakeUp: null,
  timer: 0,
  resync: false,
  hiddenAt: null,
  noteTimer: 0,
  encoder: new TextEncoder(),
  // The screen's text: the rows as read; the live screen's, as last seen, which is what
  // lies behind a window drawn over it; the lines a reader is given.
  rows: [],
  mainRows: null,
  readRows: [],
  state: KORVAL_ANY_KEY,
  mirrorLines: [],
  // What is to be said: the rows a new screen changed, whether a key brought it.
  screenRows: {},
  screenTimer: 0,
  sayScreen: true,
  keyAt: -Infinity,
  sayTimer: 0,
  figuresTimer: 0,
  figuresSaidAt: -Infinity,
  speechEvery: KORVAL_SPEECH_DEFAULT,
  // The screen wake lock, asked for while shown and wanted, never once the clock has
  // stopped.
  awake: false,
  lock: null,
  locking: false,
  stopped: false,
  // A reading of the screen's text the page asked for is under way.
  reading: false,
  // The key bar's Enter, shown as the next key after an answer.
  enterKey: null,
};
for (var korvalRow = 0; korvalRow < 30; ++korvalRow) korvalPage.rows.push('');

// One promise per sleep, settled by whichever comes first: the deadline's timer or
// the page's news (a key, a figures file, the page shown again).
function korvalSleep(ms, done) {
  korvalPage.wakeUp = done;
  korvalPage.timer = setTimeout(korvalWake, ms);
}

function korvalWake() {
  var done = korvalPage.wakeUp;
  if (!done) return;
  korvalPage.wakeUp = null;
  clearTimeout(korvalPage.timer);
  done();
}

function korvalDraw(heap, rgba, x, y, width, height) {
  var p = korvalPage;
  if (!p.image || p.image.data.buffer !== heap.buffer || p.image.at !== rgba) {
    p.image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 640 * 480 * 4), 640, 480);
    p.image.at = rgba;
  }
  p.ctx.putImageData(p.image, 0, 0, x, y, width, height);
  if (Module.korval.firstPictureAt === null) Module.korval.firstPictureAt = performance.now();
}

// ---- The screen's text, for screen readers ----

// What a reader should hear of a row: the letters, digits and signs, without the
// frames, bars and pictures drawn with block characters, nor an entry's underscores.
function korvalReadable(row) {
  return row.replace(/[\u2500-\u259f\u25a0-\u25ff]/g, ' ').replace(/_{2,}/g, ' ')
    .replace(/\s+/g, ' ').trim();
}

function korvalFiguresOnly(a, b) {
  return a.replace(/[0-9]/g, '0') === b.replace(/[0-9]/g, '0');
}

// A stretch of a row as the lines a person reads in it: what a frame or a bar
// separates is read apart, and on the live screen also what a wide gap does (its two
// headings, a panel beside the chart); within a window a gap lies inside its line
// ("Enter   Deficit     [Default = ...]").
function korvalPieces(text, row, inWindow, out) {
  text.split(inWindow ? /[\u2500-\u25ff]+/ : /[\u2500-\u25ff]+| {3,}/).forEach(function (piece) {
    var clean = korvalReadable(piece);
    if (clean) out.push({ text: clean, row: row, inWindow: inWindow });
  });
}

function korvalWordCell(c) {
  return c !== undefined && c !== ' ' && !/[\u2500-\u25ff]/.test(c);
}

// The columns of a row that a window drawn over the live screen covers: from the first
// to the last cell that differs from the live screen, widened over a word that a
// letter of the window matching the one behind it would cut. A digit where the live
// screen had one is the live figure that ticked on once more before the window opened.
// null for a row the window leaves alone.
function korvalWindowSpan(row, behind) {
  var first = -1, last = -1;
  for (var c = 0; c < row.length; ++c) {
    if (row[c] === behind[c] || (/[0-9]/.test(row[c]) && /[0-9]/.test(behind[c]))) continue;
    if (first < 0) first = c;
    last = c;
  }
  if (first < 0) return null;
  // Over the words of its phrase: "Press [F]orward" where the live screen said
  // "Press [H]elp".
  var word = korvalWordCell;
  var step = function (at, by) {
    if (!word(row[at])) return 0;
    if (word(row[at + by])) return by;
    return row[at + by] === ' ' && word(row[at + 2 * by]) ? 2 * by : 0;
  };
  for (var d = step(first, -1); d !== 0; d = step(first, -1)) first += d;
  for (d = step(last, 1); d !== 0; d = step(last, 1)) last += d;
  return [first, last];
}

function korvalHasWords(text) {
  return /[A-Za-z0-9]{2}/.test(korvalReadable(text));
}

// The screen as a person sees it: on the live screen every line of it; with a window
// over it (a menu, an article page, the notice, a dialog) the window's lines alone, in
// their order, and what shows of the screen behind only as one line saying so.
function korvalLines() {
  var p = korvalPage;
  var lines = [];
  var over = p.state !== KORVAL_LETTERS && p.mainRows !== null;
  var behind = false;
  for (var r = 0; r < 30; ++r) {
    var read = korvalReadRow(r, over);
    behind = behind || read.behind;
    for (var i = 0; i < read.pieces.length; ++i) lines.push(read.pieces[i]);
  }
  if (behind) lines.push({ text: 'Over the main screen.', row: 30, inWindow: false });
  return lines;
}

// One row's lines and whether it shows the screen behind a window, kept while the row
// and what lies behind it stay the same (the ticking figures change one row or two).
function korvalReadRow(r, over) {
  var p = korvalPage;
  var row = p.rows[r], behindRow = over ? p.mainRows[r] : null;
  var kept = p.readRows[r];
  if (kept && kept.row === row && kept.behindRow === behindRow) return kept;
  var read = { row: row, behindRow: behindRow, pieces: [], behind: false };
  if (!over) {
    korvalPieces(row, r, false, read.pieces);
  } else {
    var span = korvalWindowSpan(row, behindRow);
    if (!span) {
      read.behind = korvalHasWords(row);
    } else {
      korvalPieces(row.slice(span[0], span[1] + 1), r, true, read.pieces);
      read.behind = korvalHasWords(row.slice(0, span[0])) || korvalHasWords(row.slice(span[1] + 1));
    }
  }
  p.readRows[r] = read;
  return read;
}

// Rows of the screen's text changed ({ row: text }, library.js), or what the program
// waits for did.
function korvalText(rows, state) {
  var p = korvalPage;
  var screenChanged = state !== p.state, changed = screenChanged;
  for (var key in rows) {
    var r = Number(key);
    var before = korvalReadable(p.rows[r]), after = korvalReadable(rows[key]);
    p.rows[r] = rows[key];
    if (before === after) continue;
    changed = true;
    if (!korvalFiguresOnly(before, after)) {
      screenChanged = true;
      p.screenRows[r] = true;
    }
  }
  if (state !== p.state) {
    // Back on the live screen, it is said by its title.
    if (state === KORVAL_LETTERS) p.screenRows = { 0: true };
    korvalSetState(state);
  }
  if (state === KORVAL_LETTERS) p.mainRows = p.rows.slice();
  korvalShowNextKey();
  if (!changed) return;
  // The ticking figures: the host reads them once a second, and they go straight in.
  if (!screenChanged) {
    korvalMirror();
    return;
  }
  // A new screen, a menu, a prompt: the text is brought up to date at once and said
  // once it stands, when a key asked for it (or it is the first).
  korvalMirror();
  if (performance.now() - p.keyAt <= KORVAL_KEY_REACH_MS) p.sayScreen = true;
  clearTimeout(p.screenTimer);
  p.screenTimer = setTimeout(korvalSayScreen, KORVAL_SCREEN_SETTLE_MS);
}

// The screen's text read at once, for figures asked for: as they stand, not as they
// stood at the host's last reading.
function korvalReadNow() {
  var p = korvalPage;
  if (p.host === 0 || p.reading) return;
  p.reading = true;
  try { Module._korval_web_read_text(p.host); } finally { p.reading = false; }
}

function korvalMirror() {
  var p = korvalPage;
  var lines = korvalLines();
  var shown = p.mirrorLines, box = document.getElementById('mirror');
  for (var i = 0; i < lines.length; ++i) {
    if (i === shown.length) shown.push(box.appendChild(document.createElement('p')));
    if (shown[i].textContent !== lines[i].text) shown[i].textContent = lines[i].text;
  }
  while (shown.length > lines.length) shown.pop().remove();
  return lines;
}

// Said in the live region; a screen waits until the figures said just before it have
// had their second.
function korvalSay(text, isScreen) {
  var p = korvalPage;
  if (!text) return;
  clearTimeout(p.sayTimer);
  p.sayTimer = 0;
  var wait = isScreen ? p.figuresSaidAt + KORVAL_FIGURES_HOLD_MS - performance.now() : 0;
  if (wait > 0) {
    p.sayTimer = setTimeout(function () { korvalSay(text, true); }, wait);
    return;
  }
  document.getElementById('announce').textContent = text;
}

// A new screen is said by one line: the first the change brought of the window (or of
// the live screen), leaving out an entry as it is typed; the reader reads the rest
// from the text on request.
function korvalIsEntryRow(text) {
  return korvalPage.state === KORVAL_LINE_INPUT && /\? \S*[\u2584\u2588\u2592]/.test(text);
}

function korvalSayScreen() {
  var p = korvalPage;
  var changedRows = p.screenRows;
  p.screenRows = {};
  if (!p.sayScreen) return;
  p.sayScreen = false;
  var lines = korvalLines();
  var first = lines.filter(function (line) {
    return changedRows[line.row] && !korvalIsEntryRow(p.rows[line.row]) && (p.state === KORVAL_LETTERS || line.inWindow);
  });
  if (first.length === 0) return;
  // The whole row, as a prompt and its default stand apart on it.
  korvalSay(first.filter(function (line) { return line.row === first[0].row; })
    .map(function (line) { return line.text; }).join(' '), true);
}

// The label of an amount: the text before it on its row ("... per Capita ="), or else
// the nearest text above it that stands over it ("Debt Burden per Taxpayer").
function korvalLabelOf(rows, row, at, length) {
  var before = korvalReadable(rows[row].slice(0, at));
  var words = /[A-Za-z][A-Za-z0-9 ,.'&()-]*[A-Za-z0-9)]\s*=?$/.exec(before);
  if (words) return words[0];
  for (var r = row - 1; r >= 0 && r >= row - 4; --r) {
    var phrase, re = /[A-Za-z][A-Za-z0-9,.'&()-]*(?: [A-Za-z0-9,.'&()-]+)*/g;
    while ((phrase = re.exec(rows[r])) !== null) {
      if (phrase.index <= at + length && phrase.index + phrase[0].length >= at) return phrase[0];
    }
  }
  return '';
}

// The live screen's amounts, each with its label, as they stand now (behind a window,
// as they stood when it opened).
function korvalFiguresText() {
  var p = korvalPage;
  korvalReadNow();
  var rows = p.mainRows;
  if (!rows) return '';
  var said = [];
  for (var r = 0; r < 30; ++r) {
    var m, re = /\$ ?[0-9][0-9,]*(?:\.[0-9]+)?/g;
    while ((m = re.exec(rows[r])) !== null) {
      var label = korvalLabelOf(rows, r, m.index, m[0].length);
      said.push((label ? label.replace(/\s*=$/, '') + ': ' : '') + m[0].replace(' ', ''));
    }
  }
  return said.join('. ');
}

// The figures, asked for (F2, the bar's button) or at the chosen interval, which runs
// afresh from each time they are said.
function korvalSayFigures() {
  var p = korvalPage;
  var text = korvalFiguresText();
  if (!text) return;
  clearTimeout(p.sayTimer);
  p.sayTimer = 0;
  korvalSay(text, false);
  p.figuresSaidAt = performance.now();
  korvalPlanFigures();
}

function korvalPlanFigures() {
  var p = korvalPage;
  clearTimeout(p.figuresTimer);
  p.figuresTimer = 0;
  if (p.speechEvery === 'off') return;
  p.figuresTimer = setTimeout(function () {
    p.figuresTimer = 0;
    // Unasked, only on the live screen and where someone can hear it.
    if (p.state === KORVAL_LETTERS && !document.hidden && p.host !== 0) korvalSayFigures();
    else korvalPlanFigures();
  }, Number(p.speechEvery) * 60000);
}

function korvalSetSpeech(every) {
  var p = korvalPage;
  p.speechEvery = KORVAL_SPEECH_CHOICES.indexOf(every) >= 0 ? every : KORVAL_SPEECH_DEFAULT;
  document.getElementById('figures-every').value = p.speechEvery;
  korvalPlanFigures();
}
