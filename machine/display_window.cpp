// The window: the visible page through the palette registers, aspect-corrected to
// the 4:3 monitor the mode was made for, with the mouse driver's cursor drawn over
// it. The only file of the project that talks to SDL.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "machine/adapter.h"
#include "machine/backends.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/runtime.h"
#include "machine/signals.h"

namespace machine::display::window {
namespace {

constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;  // 640 x 350 shown on a 4:3 screen
constexpr uint32_t kFrame_ms = 16;
constexpr int kSampleRate = 44100;
// While the connection stays quiet the queue is still pumped this often, for the
// events that do not come through it (a quit by signal, audio devices).
constexpr uint64_t kQuietPump_ms = 100;

struct Window {
  bool videoReady = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(kScreenWidth_px) * kScreenHeight_px);
  // What the last frame showed, to present only when something changed.
  uint32_t shownGeneration = ~0u;
  uint8_t shownPalette[kPaletteRegisters] = {};
  int shownCursorX = -1, shownCursorY = -1;
  bool shownCursor = false;
  bool exposed = true;
  uint64_t lastPresent_ms = 0;
  // The speaker: a square wave queued for exactly as long as the tone lasts.
  SDL_AudioDeviceID audio = 0;
  bool noAudio = false;         // the speaker could not be opened: tried once only
  int toneHz = 0;
  uint64_t toneStart_ms = 0;
  uint64_t toneQueued_samples = 0;
  pid_t child = -1;
  int connectionFd = -1;        // the window system's connection, when it can be watched
  uint64_t lastPump_ms = 0;
};
Window w;

uint32_t Argb(uint8_t ega) {
  Rgb c = EgaToRgb(ega);
  return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

bool CursorShown() { return graph::GraphicsActive() && mouse::State().visibility == 0; }

void Present(bool force) {
  if (!w.renderer) return;
  const Adapter& a = TheAdapter();
  const mouse::MouseDriverState& m = mouse::State();
  bool cursor = CursorShown();
  uint32_t gen = a.generation.load(std::memory_order_acquire);
  bool changed = w.exposed || gen != w.shownGeneration || std::memcmp(a.palette, w.shownPalette, sizeof a.palette) ||
                 cursor != w.shownCursor || (cursor && (m.x != w.shownCursorX || m.y != w.shownCursorY));
  if (!changed) return;
  uint64_t now = SDL_GetTicks64();
  if (!force && now - w.lastPresent_ms < kFrame_ms) return;
  w.lastPresent_ms = now;
  w.shownGeneration = gen;
  std::memcpy(w.shownPalette, a.palette, sizeof a.palette);
  w.shownCursor = cursor;
  w.shownCursorX = m.x;
  w.shownCursorY = m.y;
  w.exposed = false;

  uint32_t argb[kPaletteRegisters];
  for (int i = 0; i < kPaletteRegisters; ++i) argb[i] = Argb(a.palette[i]);
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  for (int y = 0; y < kScreenHeight_px; ++y)
    for (int x = 0; x < kScreenWidth_px; ++x) w.frame[size_t(y) * kScreenWidth_px + x] = argb[page[y][x] & 15];
  if (cursor) {
    // The driver clears what the screen mask's 0 bits cover, then flips the colour
    // bits under the cursor mask's 1 bits.
    for (int row = 0; row < 16; ++row) {
      for (int col = 0; col < 16; ++col) {
        int px = m.x - m.hotX + col, py = m.y - m.hotY + row;
        if (px < 0 || py < 0 || px >= kScreenWidth_px || py >= kScreenHeight_px) continue;
        uint16_t bit = uint16_t(0x8000 >> col);
        int index = (m.screenMask[row] & bit) ? page[py][px] & 15 : 0;
        if (m.cursorMask[row] & bit) index ^= 15;
        w.frame[size_t(py) * kScreenWidth_px + px] = argb[index];
      }
    }
  }
  SDL_UpdateTexture(w.texture, nullptr, w.frame.data(), kScreenWidth_px * int(sizeof(uint32_t)));
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_Rect dst{0, 0, kLogicalWidth, kLogicalHeight};
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
  SDL_RenderPresent(w.renderer);
  // Presenting may have read events off the connection into the library's
  // queue, where watching the connection does not see them: pump next time.
  w.lastPump_ms = 0;
}

void ToWindow(int x, int y, int& wx, int& wy) {
  SDL_RenderLogicalToWindow(w.renderer, float(x) + 0.5f, (float(y) + 0.5f) * kLogicalHeight / kScreenHeight_px,
                            &wx, &wy);
}

bool PointerInWindow() { return w.window && SDL_GetMouseFocus() == w.window; }

void Pointer(int lx, int ly) {
  int x = std::clamp(lx, 0, kScreenWidth_px - 1);
  int y = std::clamp(ly * kScreenHeight_px / kLogicalHeight, 0, kScreenHeight_px - 1);
  mouse::OnMotion(x, y);
  const mouse::MouseDriverState& m = mouse::State();
  // Confined by the driver's ranges: the host pointer is held at the driver's place.
  if ((m.x != x || m.y != y) && PointerInWindow()) {
    int wx, wy;
    ToWindow(m.x, m.y, wx, wy);
    SDL_WarpMouseInWindow(w.window, wx, wy);
  }
}

[[noreturn]] void StopChildAndQuit() {
  if (w.child > 0) {
    kill(w.child, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(w.child, nullptr, WNOHANG) == w.child) {
        w.child = -1;
        break;
      }
      SDL_Delay(4);
    }
    if (w.child > 0) {
      kill(w.child, SIGKILL);
      waitpid(w.child, nullptr, 0);
      w.child = -1;
    }
  }
  // A closed window ends the program as EXIT does.
  runtime::Halt(0);
}

void Key(const SDL_KeyboardEvent& k) {
  SDL_Keycode sym = k.keysym.sym;
  if (sym == SDLK_F11) {
    if (w.window && !k.repeat) {
      bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      w.exposed = true;
    }
    return;
  }
  struct Map {
    SDL_Keycode sym;
    uint8_t ch, scan;
  };
  static constexpr Map kMap[] = {
      {SDLK_RETURN, 13, 0}, {SDLK_KP_ENTER, 13, 0}, {SDLK_ESCAPE, 27, 0}, {SDLK_BACKSPACE, 8, 0},
      {SDLK_TAB, 9, 0}, {SDLK_F1, 0, keyboard::kF1}, {SDLK_F2, 0, keyboard::kF2}, {SDLK_F3, 0, keyboard::kF3},
      {SDLK_F4, 0, keyboard::kF4}, {SDLK_F5, 0, keyboard::kF5}, {SDLK_F6, 0, keyboard::kF6},
      {SDLK_F7, 0, keyboard::kF7}, {SDLK_F8, 0, keyboard::kF8}, {SDLK_F9, 0, keyboard::kF9},
      {SDLK_F10, 0, keyboard::kF10}, {SDLK_UP, 0, keyboard::kUp}, {SDLK_DOWN, 0, keyboard::kDown},
      {SDLK_LEFT, 0, keyboard::kLeft}, {SDLK_RIGHT, 0, keyboard::kRight}, {SDLK_HOME, 0, keyboard::kHome},
      {SDLK_END, 0, keyboard::kEnd}, {SDLK_PAGEUP, 0, keyboard::kPgUp}, {SDLK_PAGEDOWN, 0, keyboard::kPgDn},
      {SDLK_INSERT, 0, keyboard::kIns}, {SDLK_DELETE, 0, keyboard::kDel}};
  for (const Map& m : kMap) {
    if (m.sym == sym) {
      keyboard::PushKey(m.ch, m.scan);
      return;
    }
  }
  // Control with a letter gives the control code, as on a PC.
  if ((k.keysym.mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) keyboard::PushKey(uint8_t(sym - SDLK_a + 1));
}

// Handles one event: input goes to the keyboard and the mouse driver, a closed
// window ends the shell.
void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: StopChildAndQuit();
    case SDL_KEYDOWN: Key(e.key); break;
    case SDL_TEXTINPUT:
      if (SDL_GetModState() & KMOD_CTRL) break;
      for (const char* p = e.text.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) keyboard::PushKey(c);
      }
      break;
    case SDL_MOUSEMOTION: Pointer(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      Pointer(e.button.x, e.button.y);
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      mouse::OnButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_WINDOWEVENT: w.exposed = true; break;
    default: break;
  }
}

// Queues the tone's samples up to the present moment.
void FeedTone() {
  if (!w.audio || w.toneHz <= 0) return;
  uint64_t elapsed = std::max<uint64_t>(SDL_GetTicks64() - w.toneStart_ms, 1);
  uint64_t due = elapsed * kSampleRate / 1000;
  if (due <= w.toneQueued_samples) return;
  std::vector<int16_t> samples(size_t(due - w.toneQueued_samples));
  for (size_t i = 0; i < samples.size(); ++i) {
    uint64_t n = w.toneQueued_samples + i;
    samples[i] = (n * uint64_t(w.toneHz) * 2 / kSampleRate) % 2 ? 6000 : -6000;
  }
  w.toneQueued_samples = due;
  SDL_QueueAudio(w.audio, samples.data(), uint32_t(samples.size() * sizeof(int16_t)));
}

// Handles what is pending; when nothing is, waits for an event up to wait_ms.
// An idle shell polls about a thousand times a second: where the window system's
// connection can be watched directly, a poll that finds it quiet costs one system
// call, and the event queue is pumped only when something arrived (or once a
// while, for events that do not come through the connection).
void Pump(int wait_ms) {
  if (signals::QuitSignalled()) StopChildAndQuit();
  SDL_Event e;
  wait_ms = std::max(wait_ms, 1);
  if (w.connectionFd >= 0) {
    uint64_t now = SDL_GetTicks64();
    if (now - w.lastPump_ms < kQuietPump_ms) {
      pollfd p{w.connectionFd, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) {
        FeedTone();
        Present(false);
        return;
      }
    }
    w.lastPump_ms = SDL_GetTicks64();
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
  } else if (SDL_WaitEventTimeout(&e, wait_ms)) {
    Handle(e);
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
  }
  FeedTone();
  Present(false);
}

}  // namespace

bool Open() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // A driver that shows nothing to anyone is no screen for a user.
  const char* driver = SDL_GetCurrentVideoDriver();
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible || SDL_GetNumVideoDisplays() < 1) {
    SDL_Quit();
    return false;
  }
  w.videoReady = true;
  return true;
}

void EnterGraphicsMode() {
  if (w.window || !w.videoReady) return;
  w.window = SDL_CreateWindow("QUORVELIXAN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) return;
  // A 640 x 350 picture scaled up a few times a second needs no graphics
  // processor, and the software renderer starts no driver threads.
  w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  if (!w.renderer) return;
  SDL_RenderSetLogicalSize(w.renderer, kLogicalWidth, kLogicalHeight);
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth_px,
                                kScreenHeight_px);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11) {
    w.connectionFd = ConnectionNumber(info.info.x11.display);
  }
  w.exposed = true;
  Present(true);
}

void LeaveGraphicsMode() {
  if (w.audio) SDL_CloseAudioDevice(w.audio);
  w.audio = 0;
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  w.connectionFd = -1;
  w.texture = nullptr;
  w.renderer = nullptr;
  w.window = nullptr;
}

void Poll() { Pump(1); }

void Delay(int ms) {
  uint64_t end = SDL_GetTicks64() + uint64_t(ms);
  for (;;) {
    uint64_t now = SDL_GetTicks64();
    if (now >= end) break;
    Pump(int(std::min<uint64_t>(end - now, 5)));
  }
  Present(false);
}

uint64_t Now_ms() { return SDL_GetTicks64(); }

void WarpPointer(int x, int y) {
  if (!w.renderer || !PointerInWindow()) return;
  int wx, wy;
  ToWindow(x, y, wx, wy);
  SDL_WarpMouseInWindow(w.window, wx, wy);
}

void Tone(int hz) {
  if (w.noAudio) return;
  if (!w.audio) {
    w.noAudio = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!w.audio) return;
    w.noAudio = false;
    SDL_PauseAudioDevice(w.audio, 0);
  }
  FeedTone();
  w.toneHz = hz;
  w.toneStart_ms = SDL_GetTicks64();
  w.toneQueued_samples = 0;
}

void Silence() {
  FeedTone();
  w.toneHz = 0;
}

int WaitForChild(pid_t child) {
  w.child = child;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) break;
    if (r < 0 && errno != EINTR) {
      status = 0;
      break;
    }
    // The engine draws into the shared screen; keep showing it and feeding keys.
    Pump(2);
    Present(false);
  }
  w.child = -1;
  Present(true);
  return status;
}

}  // namespace machine::display::window
