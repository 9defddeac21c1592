// The display of the web machine: the page's canvas. Every wait gives the browser
// its turn, so the page keeps answering while the shell polls, waits or cycles.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>

#include "machine/display.h"
#include "machine/web/turn.h"

// clang-format off
EM_JS(void, qv_tone, (int hz), { QV.tone(hz); })
// clang-format on

namespace machine::display {
namespace {

// emscripten starts its process with every permission bit masked, so a file
// created with the mask applied could not be read back; a Linux login gives 022.
const bool g_maskSet = (umask(022), true);

}  // namespace

bool Available() { return true; }
bool Headless() { return false; }

void EnterGraphicsMode() { web::SetGraphics(true); }
void LeaveGraphicsMode() { web::SetGraphics(false); }

void Poll() {
  web::TakeInput();
  web::IdlePoll();
}

void Delay(int ms) {
  if (ms <= 0) return;
  const uint64_t end = web::Now_ms() + uint64_t(ms);
  for (;;) {
    web::TakeInput();
    const uint64_t now = web::Now_ms();
    if (now >= end) break;
    web::Yield(int(std::min<uint64_t>(end - now, 16)));
  }
}

uint64_t Now_ms() { return web::Now_ms(); }

// A page cannot move the host pointer; the driver's position follows it again at
// its next move.
void WarpPointer(int, int) {}

void Tone(int hz) { qv_tone(hz); }
void Silence() { qv_tone(0); }

}  // namespace machine::display
