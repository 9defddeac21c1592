// The window: the visible page through the palette registers, aspect-corrected to
// the 4:3 monitor the mode was made for, with the mouse driver's cursor drawn over
// it. The only file of the project that talks to SDL.
//
// The page is drawn by our own sharp scaler straight into the window's surface:
// no renderer, so no graphics driver and none of its threads.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/adapter.h"
#include "machine/clock.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
#include "machine/linux/backends.h"
#include "machine/linux/record.h"
#include "machine/linux/screen_image.h"
#include "machine/linux/sharp_scale.h"
#include "machine/linux/signals.h"
#include "machine/linux/window_frame.h"
#include "machine/mouse.h"
#include "machine/runtime.h"

namespace machine::display::window {
namespace {

constexpr char kTitle[] = "QUORVELIXAN";
// The window's class is the desktop entry's name (quorvelixan.desktop), so that a
// dock shows the window as that launcher's.
constexpr char kWindowClass[] = "quorvelixan";
constexpr int kDefaultWidth = 1280;  // and 960 high: 4:3
constexpr int kMinimumWidth = 640, kMinimumHeight = 480;
constexpr uint32_t kFrame_ms = 16;
constexpr uint64_t kTitleMessage_ms = 2000;
constexpr int kSampleRate = 44100;
// While the connection stays quiet the queue is still pumped this often, for the
// events that do not come through it (a quit by signal, audio devices).
constexpr uint64_t kQuietPump_ms = 100;
// The programs poll for input in loops of their own, about a thousand times a
// second while they wait for the user. Once this many polls in a row found
// nothing (no event, no change on the screen, no tone), the next one sleeps until
// an event comes or the clock's next second (which the main screen shows), or
// sooner when the window itself has something due.
constexpr int kQuietPollsBeforeSleep = 4;
// While a tone sounds its samples are queued this often.
constexpr uint64_t kToneFeed_ms = 5;

struct Window {
  bool videoReady = false;
  bool lost = false;  // the display connection broke: SDL must not touch it again
  SDL_Window* window = nullptr;
  // The page with the cursor drawn in, 0x00RRGGBB; allocated with the window, since
  // nothing may allocate before the out-of-memory stop is in place.
  std::vector<uint32_t> frame;
  std::vector<uint32_t> scaled;  // the scaler's rows, and the page in another pixel format
  std::vector<uint32_t> rows;
  int surfaceWidth = 0, surfaceHeight = 0;
  sharp::Rect page;
  std::vector<sharp::Tap> xs, ys;
  frame::Shown shown;  // what the last frame showed, to present only when something changed
  bool exposed = true;
  uint64_t lastPresent_ms = 0;
  bool framePending = false;   // a change not yet shown: frames are at most one per kFrame_ms
  int quietPolls = 0;          // polls in a row that found nothing
  bool hostCursor = false;     // the host pointer shows (over the letterbox bars)
  uint64_t titleUntil_ms = 0;  // a message in the title bar until then
  // The speaker: a square wave queued for exactly as long as the tone lasts.
  SDL_AudioDeviceID audio = 0;
  bool noAudio = false;  // the speaker could not be opened: tried once only
  int toneHz = 0;
  uint64_t toneStart_ms = 0;
  uint64_t toneQueued_samples = 0;
  pid_t child = -1;
  int connectionFd = -1;  // the window system's connection, when it can be watched
  uint64_t lastPump_ms = 0;
};
Window w;

// Why no window could be opened, said on standard error after the start-up refusal.
char g_noDisplay[256] = "";

void SayNoDisplay() { std::fprintf(stderr, "quorvelixan: %s\n", g_noDisplay); }

void NoDisplay(const std::string& why) {
  std::snprintf(g_noDisplay, sizeof g_noDisplay, "%s", why.c_str());
  std::atexit(SayNoDisplay);
}

// Shows the page when it changed; true when it did, or would have but for the
// frame rate (then w.framePending says so).
bool Present(bool force) {
  w.framePending = false;
  if (!w.window || w.lost) return false;
  if (!w.exposed && !frame::Changed(w.shown)) return false;
  uint64_t now = SDL_GetTicks64();
  if (!force && now - w.lastPresent_ms < kFrame_ms) {
    w.framePending = true;
    return true;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(w.window);
  if (!surface) return false;
  w.lastPresent_ms = now;
  frame::Remember(w.shown);
  frame::Draw(w.frame.data());

  if (surface->w != w.surfaceWidth || surface->h != w.surfaceHeight) {
    w.surfaceWidth = surface->w;
    w.surfaceHeight = surface->h;
    w.page = sharp::PageRect(surface->w, surface->h);
    w.xs = sharp::Taps(kScreenWidth_px, w.page.w);
    w.ys = sharp::Taps(kScreenHeight_px, w.page.h);
    w.exposed = true;
  }
  if (w.page.w <= 0 || w.page.h <= 0) return true;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;
  if (w.exposed) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  w.exposed = false;
  uint32_t format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    auto* dest = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             size_t(w.page.y) * surface->pitch) +
                 w.page.x;
    sharp::Scale(w.frame.data(), kScreenWidth_px, kScreenHeight_px, w.xs, w.ys, dest, surface->pitch / 4, w.rows);
  } else {
    w.scaled.resize(size_t(w.page.w) * size_t(w.page.h));
    sharp::Scale(w.frame.data(), kScreenWidth_px, kScreenHeight_px, w.xs, w.ys, w.scaled.data(), w.page.w, w.rows);
    uint8_t* dest = static_cast<uint8_t*>(surface->pixels) + size_t(w.page.y) * surface->pitch +
                    size_t(w.page.x) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(w.page.w, w.page.h, SDL_PIXELFORMAT_RGB888, w.scaled.data(), w.page.w * 4, format, dest,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(w.window);
  // Presenting may have read events off the connection into the library's
  // queue, where watching the connection does not see them: pump next time.
  w.lastPump_ms = 0;
  return true;
}

void SetTitleMessage(const std::string& text) {
  SDL_SetWindowTitle(w.window, (std::string(kTitle) + " - " + text).c_str());
  w.titleUntil_ms = SDL_GetTicks64() + kTitleMessage_ms;
}

void StopChild() {
  signals::StopChild(w.child);
  w.child = -1;
}

[[noreturn]] void StopChildAndQuit() {
  StopChild();
  // A closed window ends the program as EXIT does.
  runtime::Halt(0);
}

// The display connection is gone: the shell ends as a quit signal ends it (a
// running engine stopped, the exit chain run), without touching the connection.
[[noreturn]] void ConnectionLost() {
  w.lost = true;
  w.window = nullptr;
  StopChildAndQuit();
}

int OnIoError(Display*) { ConnectionLost(); }

// The page pixel under a window position, and whether it lies on the page.
bool PagePixel(int wx, int wy, int& x, int& y) { return frame::PagePixel(w.page, wx, wy, x, y); }

// The host pointer is never held: the driver's position follows it, clamped to
// the driver's ranges, and stays where it was clamped while the host pointer goes
// on. Over the letterbox bars the host pointer shows, since the driver's cannot.
void Pointer(int wx, int wy) {
  int x = 0, y = 0;
  bool onPage = PagePixel(wx, wy, x, y);
  if (onPage == w.hostCursor) {
    w.hostCursor = !onPage;
    SDL_ShowCursor(w.hostCursor ? SDL_ENABLE : SDL_DISABLE);
  }
  mouse::OnMotion(x, y);
  record::Move(x, y, SDL_GetTicks64());
}

bool PointerInWindow() { return w.window && SDL_GetMouseFocus() == w.window; }

// The next free SHOTnnnn.PNG of the working folder (names matched without regard
// to case), created new so that no file is ever replaced.
void Screenshot() {
  std::vector<bool> used(10000);
  if (DIR* dir = opendir(".")) {
    while (dirent* e = readdir(dir)) {
      unsigned n = 0;
      char tail[8] = "";
      if (std::strlen(e->d_name) == 12 && strncasecmp(e->d_name, "SHOT", 4) == 0 &&
          std::sscanf(e->d_name + 4, "%4u%7s", &n, tail) == 2 && strcasecmp(tail, ".PNG") == 0 && n < used.size())
        used[n] = true;
    }
    closedir(dir);
  }
  std::vector<uint8_t> rgb = VisiblePageRgb();
  errno = EEXIST;  // what is said when every name is taken
  for (unsigned n = 1; n < used.size(); ++n) {
    if (used[n]) continue;
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04u.PNG", n);
    if (WriteNewPng(name, rgb, kScreenWidth_px, kScreenHeight_px)) {
      record::Screenshot(name, SDL_GetTicks64());
      SetTitleMessage(std::string(name) + " written");
      return;
    }
    if (errno != EEXIST) break;
  }
  SetTitleMessage(std::string("no screenshot written: ") + std::strerror(errno));
}

void PushKey(uint8_t ch, uint8_t scan = 0) {
  keyboard::PushKey(ch, scan);
  record::Key(ch, scan, SDL_GetTicks64());
}

void Key(const SDL_KeyboardEvent& k) {
  SDL_Keycode sym = k.keysym.sym;
  // F11 and F12 belong to the window, never to the programs.
  if (sym == SDLK_F11) {
    if (w.window && !k.repeat) {
      bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      w.exposed = true;
    }
    return;
  }
  if (sym == SDLK_F12) {
    if (!k.repeat) Screenshot();
    return;
  }
  struct Map {
    SDL_Keycode sym;
    uint8_t ch, scan;
  };
  static constexpr Map kMap[] = {{SDLK_RETURN, 13, 0},
                                 {SDLK_KP_ENTER, 13, 0},
                                 {SDLK_ESCAPE, 27, 0},
                                 {SDLK_BACKSPACE, 8, 0},
                                 {SDLK_TAB, 9, 0},
                                 {SDLK_F1, 0, keyboard::kF1},
                                 {SDLK_F2, 0, keyboard::kF2},
                                 {SDLK_F3, 0, keyboard::kF3},
                                 {SDLK_F4, 0, keyboard::kF4},
                                 {SDLK_F5, 0, keyboard::kF5},
                                 {SDLK_F6, 0, keyboard::kF6},
                                 {SDLK_F7, 0, keyboard::kF7},
                                 {SDLK_F8, 0, keyboard::kF8},
                                 {SDLK_F9, 0, keyboard::kF9},
                                 {SDLK_F10, 0, keyboard::kF10},
                                 {SDLK_UP, 0, keyboard::kUp},
                                 {SDLK_DOWN, 0, keyboard::kDown},
                                 {SDLK_LEFT, 0, keyboard::kLeft},
                                 {SDLK_RIGHT, 0, keyboard::kRight},
                                 {SDLK_HOME, 0, keyboard::kHome},
                                 {SDLK_END, 0, keyboard::kEnd},
                                 {SDLK_PAGEUP, 0, keyboard::kPgUp},
                                 {SDLK_PAGEDOWN, 0, keyboard::kPgDn},
                                 {SDLK_INSERT, 0, keyboard::kIns},
                                 {SDLK_DELETE, 0, keyboard::kDel}};
  for (const Map& m : kMap) {
    if (m.sym == sym) {
      PushKey(m.ch, m.scan);
      return;
    }
  }
  // Control with a letter gives the control code, as on a PC.
  if ((k.keysym.mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) PushKey(uint8_t(sym - SDLK_a + 1));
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
        if (c >= 32 && c < 127) PushKey(c);
      }
      break;
    case SDL_MOUSEMOTION: Pointer(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      Pointer(e.button.x, e.button.y);
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int b = e.button.button == SDL_BUTTON_LEFT     ? 0
              : e.button.button == SDL_BUTTON_RIGHT  ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                     : -1;
      mouse::OnButton(b, down);
      // The script knows the left button's halves and the right button's click.
      if (b == 0) record::Button(down, SDL_GetTicks64());
      if (b == 1 && !down) record::RightClick(mouse::State().x, mouse::State().y, SDL_GetTicks64());
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE && w.hostCursor) {
        w.hostCursor = false;
        SDL_ShowCursor(SDL_DISABLE);
      }
      w.exposed = true;
      break;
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

bool ToneSounding() { return w.audio && w.toneHz > 0; }

// The window's own chores: the title's message ended, the tone fed, the page
// shown. True while something is under way (a frame shown or due, a tone).
bool Tick() {
  if (w.titleUntil_ms && SDL_GetTicks64() >= w.titleUntil_ms) {
    w.titleUntil_ms = 0;
    SDL_SetWindowTitle(w.window, kTitle);
  }
  FeedTone();
  const bool shown = Present(false);
  return shown || ToneSounding();
}

// How long a wait may last before the window has a chore of its own: the frame
// held back by the frame rate, the tone's next samples, the title's message.
uint64_t UntilDue_ms(uint64_t now) {
  uint64_t due = UINT64_MAX;
  if (w.framePending) due = std::min(due, w.lastPresent_ms + kFrame_ms);
  if (ToneSounding()) due = std::min(due, now + kToneFeed_ms);
  if (w.titleUntil_ms) due = std::min(due, w.titleUntil_ms);
  return due <= now ? 0 : due - now;
}

// Until just past the wall clock's next second, when the clock on the screen changes.
int UntilNextSecond_ms() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return int((999'999'999 - t.tv_nsec) / 1'000'000) + 1;
}

// Takes what the library has queued; true when there was an event.
bool HandleQueued() {
  w.lastPump_ms = SDL_GetTicks64();
  SDL_PumpEvents();
  SDL_Event e;
  bool any = false;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Handle(e);
    any = true;
  }
  return any;
}

// Shows what changed and handles what is pending; when nothing is, waits for an
// event up to wait_ms, but never past the window's next chore. Returns whether
// anything happened: an event, a frame shown or due, a tone sounding.
// An idle shell polls about a thousand times a second: where the window system's
// connection can be watched directly, a poll that finds it quiet costs one system
// call, and the event queue is pumped only when something arrived (or once a
// while, for events that do not come through the connection or that the library
// read off it already, and before a wait that would outlast that while).
bool Pump(int wait_ms) {
  if (signals::QuitSignalled()) StopChildAndQuit();
  if (w.lost) return false;
  bool active = Tick();
  const uint64_t now = SDL_GetTicks64();
  wait_ms = int(std::max<uint64_t>(std::min<uint64_t>(uint64_t(std::max(wait_ms, 1)), UntilDue_ms(now)), 1));
  if (w.connectionFd >= 0) {
    bool events = false;
    // An event already in the library's queue waits at most kQuietPump_ms.
    if (now + uint64_t(wait_ms) > w.lastPump_ms + kQuietPump_ms) events = HandleQueued();
    if (!events) {
      // A quit signal ends the wait too, whichever of the program's threads took it.
      pollfd p[2] = {{w.connectionFd, POLLIN, 0}, {signals::QuitWakeFd(), POLLIN, 0}};
      int ready = poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
      if (signals::QuitSignalled()) StopChildAndQuit();
      if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) ConnectionLost();
      if (ready > 0 && p[0].revents != 0) events = HandleQueued();
    }
    active |= events;
  } else {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait_ms)) {
      Handle(e);
      HandleQueued();
      active = true;
    }
  }
  return Tick() || active;
}

// The sound library's own complaints (a missing card, say) stay off the terminal;
// a missing speaker is said once, in our own words. SDL loads the library itself
// when audio starts; loading it first lets us hand it a quiet error handler.
void IgnoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibrary() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(IgnoreSoundLibraryError);
  }
}

// The largest 4:3 window up to the default that fits the desktop, leaving room
// for the window manager's frame.
void DefaultSize(int& width, int& height) {
  width = kDefaultWidth;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    width = std::min({width, usable.w - 16, (usable.h - 64) * 4 / 3});
  }
  width = std::max(width / 4 * 4, kMinimumWidth);
  height = width * 3 / 4;
}

}  // namespace

bool Open() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland, driverChosen = driver && *driver;
  // With nothing to connect to, SDL is not even asked: its drivers would say so
  // in their own words on the terminal.
  if (!hasX11 && !hasWayland && !driverChosen) {
    NoDisplay("no X11 or Wayland display: DISPLAY and WAYLAND_DISPLAY are not set");
    return false;
  }
  if (!driverChosen && !hasWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL takes the class from the environment when it starts; one the user set stays.
  setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (std::strstr(SDL_GetError(), "Out of memory")) runtime::RunError(203, "a memory request");
    NoDisplay(std::string("cannot open the display ") +
              (hasX11       ? x11
               : hasWayland ? wayland
                            : "") +
              ": " + SDL_GetError());
    return false;
  }
  // A driver that shows nothing to anyone is no screen for a user.
  const char* current = SDL_GetCurrentVideoDriver();
  bool invisible = current && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0);
  if (invisible || SDL_GetNumVideoDisplays() < 1) {
    NoDisplay(std::string("the video driver ") + (current ? current : "") + " shows nothing");
    SDL_Quit();
    return false;
  }
  if (current && std::strcmp(current, "x11") == 0) XSetIOErrorHandler(OnIoError);
  w.videoReady = true;
  return true;
}

void EnterGraphicsMode() {
  if (w.window || !w.videoReady) return;
  w.frame.assign(size_t(kScreenWidth_px) * kScreenHeight_px, 0);
  int width = 0, height = 0;
  DefaultSize(width, height);
  // One window for the whole run: tests and window managers hold on to its id.
  w.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE);
  if (!w.window) {
    const char* why = SDL_GetError();
    if (std::strstr(why, "Out of memory")) runtime::RunError(203, "a memory request");
    runtime::StopWithMessage(1, std::string("Graphics error: cannot open the window: ") + why);
  }
  SDL_SetWindowMinimumSize(w.window, kMinimumWidth, kMinimumHeight);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11) {
    w.connectionFd = ConnectionNumber(info.info.x11.display);
  }
  if (const char* path = std::getenv("QUORVELIXAN_RECORD"); path && *path) {
    if (!record::Start(path, clock::Now(), SDL_GetTicks64())) {
      if (errno == EEXIST)
        std::fprintf(stderr, "quorvelixan: %s is there already: it is left as it is, and nothing is recorded\n", path);
      else std::fprintf(stderr, "quorvelixan: cannot write the recording %s: %s\n", path, std::strerror(errno));
    }
  }
  w.exposed = true;
  Present(true);
}

void LeaveGraphicsMode() {
  if (w.lost) return;
  if (w.audio) SDL_CloseAudioDevice(w.audio);
  w.audio = 0;
  if (w.window) SDL_DestroyWindow(w.window);
  w.connectionFd = -1;
  w.window = nullptr;
}

void Poll() {
  const int wait_ms = w.quietPolls >= kQuietPollsBeforeSleep ? UntilNextSecond_ms() : 1;
  w.quietPolls = Pump(wait_ms) ? 0 : std::min(w.quietPolls + 1, kQuietPollsBeforeSleep);
}

// The program paces itself (CYCLE's steps, a message's time): the wait ends at its
// end or at an event, and the polls that follow start counting anew.
void Delay(int ms) {
  w.quietPolls = 0;
  uint64_t end = SDL_GetTicks64() + uint64_t(ms);
  for (;;) {
    uint64_t now = SDL_GetTicks64();
    if (now >= end) break;
    Pump(int(std::min<uint64_t>(end - now, INT_MAX)));
  }
  Present(false);
}

uint64_t Now_ms() { return SDL_GetTicks64(); }

void WarpPointer(int x, int y) {
  if (!w.window || w.lost || !PointerInWindow() || w.page.w <= 0) return;
  int wx = w.page.x + int((2LL * x + 1) * w.page.w / (2 * kScreenWidth_px));
  int wy = w.page.y + int((2LL * y + 1) * w.page.h / (2 * kScreenHeight_px));
  SDL_WarpMouseInWindow(w.window, wx, wy);
}

void Tone(int hz) {
  if (w.noAudio || w.lost) return;
  if (!w.audio) {
    w.noAudio = true;
    QuietSoundLibrary();
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!w.audio) {
      std::fprintf(stderr, "quorvelixan: no sound device: the speaker stays silent\n");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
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
      status = 255 << 8;  // its end not learned: a failure, never a success
      break;
    }
    // The engine draws into the shared screen; keep showing it and feeding keys.
    Pump(2);
  }
  w.child = -1;
  w.quietPolls = 0;
  Present(true);
  return status;
}

}  // namespace machine::display::window
