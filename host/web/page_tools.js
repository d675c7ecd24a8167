'use strict';
// What the page offers beside the clock (the figures kept in localStorage, files,
// pictures, full screen, a wall tablet kept on), its start, and what library.js calls.

// ---- Storage ----

function korvalTakeResync() {
  var r = korvalPage.resync;
  korvalPage.resync = false;
  return r;
}

// undefined when the page may not use storage at all.
function korvalStorageGet(key) {
  try { return window.localStorage.getItem(key); } catch (e) { return undefined; }
}

// The stored line as bytes: one per character, as the page stores it; a line that
// holds characters beyond one byte (put there by other means) is read as its UTF-8, so
// nothing is cut to its low byte and read as something else.
function korvalStorageBytes(key) {
  var s = korvalStorageGet(key);
  if (typeof s !== 'string') return s;
  if (/[^\x00-\xff]/.test(s)) return korvalPage.encoder.encode(s);
  var bytes = new Uint8Array(s.length);
  for (var i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}

// 0 stored, 1 storage full, 2 refused; the old entry stays on a failure.
function korvalStoragePut(key, value) {
  try {
    window.localStorage.setItem(key, value);
    return 0;
  } catch (e) {
    return e && (e.name === 'QuotaExceededError' || e.code === 22) ? 1 : 2;
  }
}

function korvalStoreRefused(r, what) {
  korvalNote(r === 1 ? 'The browser\'s storage is full: ' + what + '.'
                     : 'The browser refused to store the figures: ' + what + '.');
}

// The program's own save, from the update dialog.
function korvalProgramStore(key, value) {
  var r = korvalStoragePut(key, value);
  if (r !== 0) korvalStoreRefused(r, 'the new figures are not saved');
  return r;
}

// Another tab saved figures: the live screen takes them at its next pass through the
// reload point, as after Load figures.
function korvalStorageEvent(e) {
  if (e.key !== KORVAL_FIGURES_KEY && e.key !== null) return;
  korvalPage.resync = true;
  korvalWake();
}

function korvalStopped(status) {
  korvalPage.host = 0;
  // Nothing moves on the screen any more: it may go dark (korvalStayAwake asks no more).
  korvalPage.stopped = true;
  korvalLetSleep();
  Module.korval.stoppedStatus = status;
  document.getElementById('stopped').classList.add('shown');
  document.getElementById('restart').focus();
}

function korvalNote(text) {
  var el = document.getElementById('note');
  el.textContent = text;
  clearTimeout(korvalPage.noteTimer);
  korvalPage.noteTimer = setTimeout(function () { el.textContent = ''; }, 4000);
}

function korvalDownload(blob, name) {
  var a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
}

function korvalTwo(n) { return (n < 10 ? '0' : '') + n; }

// The picture exactly as the canvas holds it, 640 x 480, named by the time it was taken.
function korvalSavePicture() {
  var d = new Date();
  var name = 'korval-' + d.getFullYear() + korvalTwo(d.getMonth() + 1) + korvalTwo(d.getDate()) + '-' +
    korvalTwo(d.getHours()) + korvalTwo(d.getMinutes()) + korvalTwo(d.getSeconds()) + '.png';
  korvalPage.canvas.toBlob(function (blob) {
    if (!blob) { korvalNote('The picture could not be made.'); return; }
    korvalDownload(blob, name);
    korvalNote('Saved ' + name);
  }, 'image/png');
}

function korvalToggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function () {});
  } else if (korvalPage.stage.requestFullscreen) {
    // Full screen shows the stage alone: the keys go to the program there, not to a
    // button left outside it.
    korvalPage.stage.requestFullscreen().then(function () { korvalPage.canvas.focus({ preventScroll: true }); },
      function () { korvalNote('This browser refused full screen.'); });
  } else {
    korvalNote('This browser has no full screen for pages.');
  }
}

function korvalBytesToString(bytes) {
  var s = '';
  for (var i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
  return s;
}

// A KORVALDT.DAT from disk becomes the page's figures file; the live screen takes it
// at once, read by the program's own rules.
function korvalLoadFigures(file) {
  if (file.size > KORVAL_MAX_FIGURES_BYTES) {
    korvalNote(file.name + ' is too large to be a figures file.');
    return;
  }
  file.arrayBuffer().then(function (buf) {
    var r = korvalStoragePut(KORVAL_FIGURES_KEY, korvalBytesToString(new Uint8Array(buf)));
    if (r !== 0) {
      korvalStoreRefused(r, 'figures not loaded');
      return;
    }
    korvalNote('Figures loaded from ' + file.name);
    korvalPage.resync = true;
    korvalWake();
  }, function () { korvalNote('Could not read ' + file.name); });
}

function korvalDownloadFigures() {
  var bytes = korvalStorageBytes(KORVAL_FIGURES_KEY);
  if (!bytes) {
    korvalNote('No figures saved yet: the clock uses its built-in ones.');
    return;
  }
  korvalDownload(new Blob([bytes], { type: 'application/octet-stream' }), 'KORVALDT.DAT');
}

// The picture fills as much of the stage as fits in its own shape, in device pixels: a
// whole scale where it gives at least 80 % of the largest fitting width, otherwise
// that largest size, drawn by nearest neighbour (common/scaling.h, fillPicture).
function korvalFit() {
  if (!Module.calledRun) return;
  korvalKeepKeysHeight();
  var dpr = window.devicePixelRatio || 1;
  var stage = korvalPage.stage;
  var packed = Module._korval_web_fit(Math.floor(stage.clientWidth * dpr), Math.floor(stage.clientHeight * dpr));
  korvalPage.canvas.style.width = (Math.floor(packed / 65536) / dpr) + 'px';
  korvalPage.canvas.style.height = ((packed % 65536) / dpr) + 'px';
  if (!korvalPage.canvas.classList.contains('fitted')) {
    korvalPage.canvas.classList.add('fitted');
    // The keys are the program's from the start (only a shown element takes the focus).
    if (document.activeElement === document.body) korvalPage.canvas.focus({ preventScroll: true });
  }
}

// ---- A wall tablet: the screen stays on while the clock is shown ----

function korvalStayAwake() {
  var p = korvalPage;
  if (!p.awake || document.hidden || p.lock || p.locking || !navigator.wakeLock || p.stopped) return;
  p.locking = true;
  // Where the browser refuses (no permission, battery saver) the page goes on quietly.
  navigator.wakeLock.request('screen').then(function (lock) {
    p.locking = false;
    if (!p.awake || document.hidden || p.stopped) { lock.release().catch(function () {}); return; }
    p.lock = lock;
    lock.addEventListener('release', function () { if (p.lock === lock) p.lock = null; });
  }, function () { p.locking = false; });
}

function korvalLetSleep() {
  var lock = korvalPage.lock;
  korvalPage.lock = null;
  if (lock) lock.release().catch(function () {});
}

function korvalToggleAwake() {
  var p = korvalPage;
  p.awake = !p.awake;
  korvalStoragePut(KORVAL_AWAKE_KEY, p.awake ? 'on' : 'off');
  document.getElementById('stay-awake').setAttribute('aria-pressed', p.awake ? 'true' : 'false');
  if (p.awake) korvalStayAwake();
  else korvalLetSleep();
}

// A hidden page's timers run about once a second, so the debt shown would lag the
// calendar: shown again after more than a second, the live screen rebuilds from the
// date and time.
function korvalVisibilityChange() {
  var p = korvalPage;
  if (p.host !== 0) Module._korval_web_set_hidden(p.host, document.hidden ? 1 : 0);
  if (document.hidden) {
    p.hiddenAt = Date.now();
    korvalLetSleep();
    return;
  }
  korvalStayAwake();
  if (p.hiddenAt !== null && Date.now() - p.hiddenAt > KORVAL_HIDDEN_RESYNC_MS) {
    p.resync = true;
    korvalWake();
  }
  p.hiddenAt = null;
}

// A click with the mouse gives the keyboard back to the program; a button pressed
// from the keyboard keeps the focus, so Tab goes on from there.
function korvalButton(id, action) {
  document.getElementById(id).addEventListener('click', function (e) {
    action();
    if (e.detail > 0) korvalPage.canvas.focus({ preventScroll: true });
  });
}

function korvalListen() {
  korvalButton('save-picture', korvalSavePicture);
  korvalButton('fullscreen', korvalToggleFullscreen);
  korvalButton('download-figures', korvalDownloadFigures);
  korvalButton('load-figures', function () { document.getElementById('figures-file').click(); });
  korvalButton('restart', function () { location.reload(); });
  korvalButton('stay-awake', korvalToggleAwake);
  korvalButton('read-figures', korvalSayFigures);
  var every = document.getElementById('figures-every');
  every.addEventListener('change', function () {
    korvalSetSpeech(every.value);
    korvalStoragePut(KORVAL_SPEECH_KEY, korvalPage.speechEvery);
  });
  var stored = korvalStorageGet(KORVAL_SPEECH_KEY);
  korvalSetSpeech(typeof stored === 'string' ? stored : KORVAL_SPEECH_DEFAULT);
  korvalButton('show-tools', function () {
    var shown = !document.body.classList.contains('tools-shown');
    document.body.classList.toggle('tools-shown', shown);
    document.getElementById('show-tools').setAttribute('aria-expanded', shown ? 'true' : 'false');
    korvalKeepKeysHeight();
  });
  korvalButton('show-keys', function () {
    var shown = !document.body.classList.contains('keys-shown');
    korvalShowKeys(shown);
    korvalStoragePut(KORVAL_KEYS_KEY, shown ? 'on' : 'off');
  });
  document.getElementById('figures-file').addEventListener('change', function (e) {
    if (e.target.files.length > 0) korvalLoadFigures(e.target.files[0]);
    e.target.value = '';
  });
  var entry = document.getElementById('entry');
  entry.addEventListener('beforeinput', korvalEntryInput);
  entry.addEventListener('input', korvalEntryInput);
  korvalPage.canvas.addEventListener('click', korvalPictureClick);
  document.addEventListener('keydown', korvalKeyDown);
  document.addEventListener('visibilitychange', korvalVisibilityChange);
  document.addEventListener('fullscreenchange', korvalFit);
  window.addEventListener('resize', korvalFit);
  // The stage also changes with the bar: a note, the key bar shown or hidden, or its
  // keys for an entry instead of the commands.
  if (window.ResizeObserver) new ResizeObserver(korvalFit).observe(korvalPage.stage);
  window.addEventListener('storage', korvalStorageEvent);
  if (navigator.wakeLock) {
    // A wall tablet or an installed clock stays on by itself; a tab in a desktop browser
    // lets the laptop's screen go dark unless asked.
    var installed = window.matchMedia('(display-mode: standalone), (display-mode: fullscreen)').matches;
    korvalPage.awake = korvalSetting(KORVAL_AWAKE_KEY, installed || document.body.classList.contains('touch'));
    var b = document.getElementById('stay-awake');
    b.hidden = false;
    b.setAttribute('aria-pressed', korvalPage.awake ? 'true' : 'false');
    korvalStayAwake();
  }
  // Served from a web server, the page can be installed and starts offline once it has
  // been loaded; opened from disk it needs neither.
  if (location.protocol === 'http:' || location.protocol === 'https:') {
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if (navigator.serviceWorker) {
      window.addEventListener('load', function () {
        navigator.serviceWorker.register('sw.js').catch(function () {});
      });
    }
  }
}

korvalTouchSetUp();
korvalListen();

// What library.js calls, and what the tests and the benchmark read.
var Module = {
  korval: {
    firstPictureAt: null,
    stoppedStatus: null,
    sleep: korvalSleep,
    wake: korvalWake,
    draw: korvalDraw,
    text: korvalText,
    takeResync: korvalTakeResync,
    storageGet: korvalStorageGet,
    storageBytes: korvalStorageBytes,
    storagePut: korvalStoragePut,
    programStore: korvalProgramStore,
    started: function (host) {
      korvalPage.host = host;
      Module._korval_web_set_hidden(host, document.hidden ? 1 : 0);
    },
    stopped: korvalStopped,
    state: function () { return korvalPage.state; },
  },
  onRuntimeInitialized: korvalFit,
  printErr: function () {},
};
