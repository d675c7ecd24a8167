// The web host's calls into the page (declared in page.h). The page's own state and
// its user interface live in the page's scripts (page_*.js) as Module.korval; these stay thin.
mergeInto(LibraryManager.library, {
  korval_page_now: function (out) {
    var d = new Date();
    HEAP32[out >> 2] = d.getFullYear();
    HEAP32[(out >> 2) + 1] = d.getMonth() + 1;
    HEAP32[(out >> 2) + 2] = d.getDate();
    HEAP32[(out >> 2) + 3] =
      ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
  },

  korval_page_monotonic_ms: function () {
    return performance.now();
  },

  // One promise, settled by whichever comes first: the deadline's timer or the page's
  // news (Module.korval.wake). Nothing runs in between, so an idle page uses no CPU.
  korval_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.korval.sleep(ms, wakeUp);
    });
  },

  korval_page_draw: function (rgba, x, y, width, height) {
    Module.korval.draw(HEAPU8, rgba, x, y, width, height);
  },

  korval_page_take_resync: function () {
    return Module.korval.takeResync() ? 1 : 0;
  },

  korval_page_storage_write: function (key, data, n) {
    var s = '';
    for (var i = 0; i < n; ++i) s += String.fromCharCode(HEAPU8[data + i]);
    return Module.korval.programStore(UTF8ToString(key), s);
  },

  korval_page_text: function (rows, stride, changed, state) {
    var text = {};
    for (var r = 0; r < 30; ++r) if (changed & (1 << r)) text[r] = UTF8ToString(rows + r * stride);
    Module.korval.text(text, state);
  },

  korval_page_storage_size: function (key) {
    var v = Module.korval.storageBytes(UTF8ToString(key));
    return v === undefined ? -2 : v === null ? -1 : v.length;
  },

  korval_page_storage_copy: function (key, out, n) {
    var v = Module.korval.storageBytes(UTF8ToString(key));
    if (v) HEAPU8.set(v.subarray(0, Math.min(n, v.length)), out);
  },

  korval_page_started: function (host) {
    Module.korval.started(host);
  },

  korval_page_stopped: function (status) {
    Module.korval.stopped(status);
  },
});
