'use strict';
// The page's keys: what it hands the program from the keyboard, the key bar, the entry
// field and taps on the key names the program prints.

function korvalSetState(state) {
  korvalPage.state = state;
  document.body.classList.toggle('line-input', state === KORVAL_LINE_INPUT);
  var entry = document.getElementById('entry');
  if (state !== KORVAL_LINE_INPUT && document.activeElement === entry) korvalPage.canvas.focus();
}

// Straight into the program's key queue, also while it sleeps (ccall would hand back
// a promise then): the key's name goes into the host's own buffer for it. 0 when the
// program has no use for the key, 1 queued, 2 full screen, 3 a picture.
function korvalSendKey(key, ctrl, alt, repeat) {
  var host = korvalPage.host;
  if (host === 0) return 0;
  var at = Module._korval_web_key_name(host);
  var bytes = korvalPage.encoder.encode(key);
  if (bytes.length >= Module._korval_web_key_name_size()) return 0;  // no key has a name that long
  Module.HEAPU8.set(bytes, at);
  Module.HEAPU8[at + bytes.length] = 0;
  var r = Module._korval_web_key(host, ctrl ? 1 : 0, alt ? 1 : 0, repeat ? 1 : 0);
  if (r === 1) korvalPage.keyAt = performance.now();
  return r;
}

// An answer typed (Y or N) waits for Enter: the key bar shows it as the next key.
function korvalShowNextKey() {
  var p = korvalPage;
  var enter = p.enterKey;
  if (!enter || (p.state !== KORVAL_LINE_INPUT && !enter.classList.contains('next-key'))) return;
  var next = p.state === KORVAL_LINE_INPUT && p.rows.some(function (row) {
    return /\[Y or N\]\? ?[YyNn][\u2584\u2588\u2592]/.test(row);
  });
  if (enter.classList.contains('next-key') === next) return;
  enter.classList.toggle('next-key', next);
  enter.setAttribute('aria-label', next ? 'Enter, next' : 'Enter');
}

function korvalAct(r) {
  if (r === 1) korvalWake();
  else if (r === 2) korvalToggleFullscreen();
  else if (r === 3) korvalSavePicture();
}

// A key from the key bar, a tap or the entry field: the same way as a real key.
function korvalPress(key) {
  korvalAct(korvalSendKey(key, false, false, false));
}

function korvalInBar(el) {
  return el && el !== document.body && el !== korvalPage.canvas &&
    (document.getElementById('bar').contains(el) || document.getElementById('stopped').contains(el));
}

// Only the keys the program takes in its current state are kept from the browser; its
// own shortcuts work. A focused button keeps its keys (Enter and Space press it, Tab
// moves on) until Escape or a click on the picture gives them back to the program.
function korvalKeyDown(e) {
  if (e.isComposing || e.metaKey) return;
  if ((e.key === 's' || e.key === 'S') && e.ctrlKey && !e.altKey) {
    e.preventDefault();
    if (!e.repeat) korvalSavePicture();
    return;
  }
  // The figures on request, wherever the focus is: a key the program has no use for.
  if (e.key === 'F2' && !e.ctrlKey && !e.altKey && !e.shiftKey) {
    e.preventDefault();
    if (!e.repeat) korvalSayFigures();
    return;
  }
  var focused = document.activeElement;
  if (focused && focused.id === 'entry') {
    // Characters come through its input events, as from a device's own keyboard.
    if (e.key.length === 1 && !e.ctrlKey) return;
  } else if (korvalInBar(focused) && e.key !== 'F11' && !(e.key === 'Enter' && e.altKey)) {
    if (e.key === 'Escape') {
      e.preventDefault();
      korvalPage.canvas.focus();
    }
    return;
  }
  var r = 0;
  if (korvalPage.host !== 0) r = korvalSendKey(e.key, e.ctrlKey, e.altKey, e.repeat);
  else if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) r = e.repeat ? 0 : 2;
  if (r === 0) return;
  e.preventDefault();
  korvalAct(r);
}

// The entry field: what the device's keyboard types goes to the program key by key,
// and the field itself stays empty.
function korvalEntryInput(e) {
  if (e.type === 'beforeinput') {
    if (e.inputType === 'deleteContentBackward') korvalPress('Backspace');
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') korvalPress('Enter');
    else if (e.inputType.indexOf('insert') === 0 && e.data) Array.from(e.data).forEach(korvalPress);
    else return;
    if (e.cancelable) e.preventDefault();
    return;
  }
  // What could not be held back (an input method's composition) arrives here.
  var el = e.target;
  if (el.value) {
    Array.from(el.value).forEach(korvalPress);
    el.value = '';
  }
}

// The key names the screen shows in brackets, [H]elp, [F]orward, [Esc]ape, [Y or N],
// as { key, row, from, to } in text cells: the name and the word it begins.
function korvalKeyNames() {
  var names = [];
  var NAMED = { Esc: 'Escape', Enter: 'Enter' };
  korvalPage.rows.forEach(function (row, r) {
    var m, re = /\[([^\]]{1,8})\]/g;
    while ((m = re.exec(row)) !== null) {
      var inside = m[1], at = m.index;
      var end = at + m[0].length;
      while (end < row.length && /[A-Za-z&]/.test(row[end])) ++end;
      var either = /^(\S) or (\S)$/.exec(inside);
      if (either) {
        names.push({ key: either[1], row: r, from: at + 1, to: at + 1 });
        names.push({ key: either[2], row: r, from: at + m[0].length - 2, to: at + m[0].length - 2 });
      } else if (inside.length === 1 || NAMED[inside]) {
        names.push({ key: NAMED[inside] || inside, row: r, from: at, to: end - 1 });
      }
    }
  });
  return names;
}

// A tap or click on the picture: the nearest key name within reach is pressed, and the
// keys are the program's again.
function korvalPictureClick(e) {
  var p = korvalPage;
  p.canvas.focus();
  var box = p.canvas.getBoundingClientRect();
  var cellW = box.width / 80, cellH = box.height / 30;
  var x = e.clientX - box.left, y = e.clientY - box.top;
  var best = null, bestDistance = KORVAL_TAP_REACH;
  korvalKeyNames().forEach(function (n) {
    var dx = Math.max(n.from * cellW - x, 0, x - (n.to + 1) * cellW);
    var dy = Math.max(n.row * cellH - y, 0, y - (n.row + 1) * cellH);
    var d = Math.sqrt(dx * dx + dy * dy);
    if (d <= bestDistance) { best = n; bestDistance = d; }
  });
  if (best) korvalPress(best.key);
  else if (p.state === KORVAL_LINE_INPUT && document.body.classList.contains('touch')) {
    document.getElementById('entry').focus();
  }
}

// The key bar: the command letters, the answers and the keys of an entry, each sent
// as the keyboard's key of the same name.
var KORVAL_KEY_BAR = [
  ['command-key', ['H', 'F', 'P', 'S', 'B', 'T', 'U', 'R', 'Q']],
  ['entry-key', ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.', 'E', '-', 'Y', 'N']],
  ['', [['Backspace', '\u232b'], ['Escape', 'Esc'], ['Enter', 'Enter']]],
];

function korvalBuildKeyBar() {
  var bar = document.getElementById('keys');
  KORVAL_KEY_BAR.forEach(function (group) {
    group[1].forEach(function (k) {
      var key = Array.isArray(k) ? k[0] : k;
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = Array.isArray(k) ? k[1] : k;
      if (key === 'Backspace') b.setAttribute('aria-label', 'Backspace');
      if (group[0]) b.className = group[0];
      b.dataset.key = key;
      if (key === 'Enter') korvalPage.enterKey = b;
      bar.appendChild(b);
    });
  });
  // Pressed without taking the focus, so the device's keyboard stays where it was.
  bar.addEventListener('pointerdown', function (e) { if (e.target.dataset.key) e.preventDefault(); });
  bar.addEventListener('click', function (e) {
    var key = e.target.dataset && e.target.dataset.key;
    if (key) korvalPress(key);
  });
}

function korvalSetting(key, fallback) {
  var v = korvalStorageGet(key);
  return typeof v === 'string' ? v === 'on' : fallback;
}

function korvalShowKeys(shown) {
  document.body.classList.toggle('keys-shown', shown);
  document.getElementById('show-keys').setAttribute('aria-pressed', shown ? 'true' : 'false');
  korvalKeepKeysHeight();
}

// The key bar keeps the height of the taller of its two sets (the commands, an entry's
// keys) at the window's width, so the picture does not move when an entry begins.
function korvalKeepKeysHeight() {
  var keys = document.getElementById('keys'), body = document.body;
  keys.style.minHeight = '';
  if (!body.classList.contains('touch') || !body.classList.contains('keys-shown')) return;
  var was = body.classList.contains('line-input');
  body.classList.add('line-input');
  var entryHeight = keys.offsetHeight;
  body.classList.remove('line-input');
  var commandHeight = keys.offsetHeight;
  body.classList.toggle('line-input', was);
  keys.style.minHeight = Math.max(entryHeight, commandHeight) + 'px';
}

function korvalTouchSetUp() {
  korvalBuildKeyBar();
  var touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  document.body.classList.toggle('touch', touch);
  korvalShowKeys(korvalSetting(KORVAL_KEYS_KEY, true));
}
