#pragma once
// The page's side of the web host, written in JavaScript (library.js). Only the web
// host's own files call these.
#include <cstdint>

extern "C" {
// The local date and time: year, month, day and milliseconds since midnight.
void korval_page_now(int* out);
// Milliseconds on the page's monotonic clock (performance.now), from any origin.
double korval_page_monotonic_ms();
// Suspends the program until `ms` milliseconds have passed or the page has news for it
// (a key, a figures file loaded, the page shown again), whichever comes first.
void korval_page_sleep(int ms);
// Draws a width x height area at (x, y) of the 640 x 480 RGBA picture at `rgba`.
void korval_page_draw(const std::uint8_t* rgba, int x, int y, int width, int height);
// 1 once after the page asked for the figures and the clock to be taken afresh.
int korval_page_take_resync();
// The stored entry's length in bytes, -1 when there is none, -2 when storage is refused.
int korval_page_storage_size(const char* key);
void korval_page_storage_copy(const char* key, char* out, int n);
// 0 stored, 1 storage full, 2 storage refused; the old entry is kept on a failure.
int korval_page_storage_write(const char* key, const char* data, int n);
// The rows of the screen's text whose bits are set in `changed` (bit 0 the top row)
// changed, or what the program waits for did: `state`, a web::ScreenState. The rows are
// at `rows`, `stride` bytes apart, each UTF-8 ended by a zero.
void korval_page_text(const char* rows, int stride, int changed, int state);
// The program is running and takes its keys through `host`; it has ended with `status`.
void korval_page_started(void* host);
void korval_page_stopped(int status);
}
