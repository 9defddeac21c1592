// The window on Windows, with Win32 and GDI: the visible page through the palette
// registers, aspect-corrected to the 4:3 monitor the mode was made for, with the
// mouse driver's cursor drawn over it, scaled sharply (machine/linux/sharp_scale.h)
// and handed to GDI at its own size, so GDI never filters it. Aware of each
// monitor's DPI: a pixel of the window is a pixel of the screen.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/adapter.h"
#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
#include "machine/linux/backends.h"
#include "machine/linux/record.h"
#include "machine/linux/screen_image.h"
#include "machine/linux/sharp_scale.h"
#include "machine/linux/signals.h"
#include "machine/linux/window_frame.h"
#include "machine/mouse.h"
#include "machine/png.h"
#include "machine/runtime.h"
#include "machine/windows/child.h"

namespace machine::display::window {
namespace {

constexpr wchar_t kTitle[] = L"QUORVELIXAN";
constexpr wchar_t kClass[] = L"QUORVELIXAN";
constexpr int kDefaultWidth = 1280;  // and 960 high: 4:3
constexpr int kMinimumWidth = 640, kMinimumHeight = 480;
constexpr uint64_t kFrame_ms = 16;
constexpr uint64_t kTitleMessage_ms = 2000;
constexpr int kSampleRate = 44100;
constexpr int kIconResource = 1;  // desktop/windows/quorvelixan.rc.in

struct Window {
  HWND hwnd = nullptr;           // made hidden when the display opens
  bool shownWindow = false;      // graphics mode: the window shows
  bool closing = false;          // the user closed the window
  std::vector<uint32_t> frame;   // the page with the cursor drawn in, 0x00RRGGBB
  std::vector<uint32_t> scaled;  // the page as the window shows it
  std::vector<uint32_t> rows;
  int clientWidth = 0, clientHeight = 0;
  sharp::Rect page;
  std::vector<sharp::Tap> xs, ys;
  frame::Shown shown;  // what the last frame showed, to present only when something changed
  bool exposed = true;
  uint64_t lastPresent_ms = 0;
  uint64_t titleUntil_ms = 0;
  bool full = false;  // F11: the whole monitor, no frame
  WINDOWPLACEMENT placement{};
  // The speaker: a square wave looped by the wave device until it changes.
  HWAVEOUT wave = nullptr;
  bool noWave = false;
  WAVEHDR header{};
  std::vector<int16_t> samples;
  int toneHz = 0;
  pid_t child = -1;
};
Window w;

void Present(bool force) {
  if (!w.hwnd || !w.shownWindow) return;
  if (!w.exposed && !frame::Changed(w.shown)) return;
  const uint64_t now = GetTickCount64();
  if (!force && now - w.lastPresent_ms < kFrame_ms) return;
  RECT client{};
  GetClientRect(w.hwnd, &client);
  if (client.right != w.clientWidth || client.bottom != w.clientHeight) {
    w.clientWidth = client.right;
    w.clientHeight = client.bottom;
    w.page = sharp::PageRect(w.clientWidth, w.clientHeight);
    w.xs = sharp::Taps(kScreenWidth_px, w.page.w);
    w.ys = sharp::Taps(kScreenHeight_px, w.page.h);
    w.exposed = true;
  }
  w.lastPresent_ms = now;
  frame::Remember(w.shown);
  if (w.page.w <= 0 || w.page.h <= 0) return;
  frame::Draw(w.frame.data());
  w.scaled.resize(size_t(w.page.w) * size_t(w.page.h));
  sharp::Scale(w.frame.data(), kScreenWidth_px, kScreenHeight_px, w.xs, w.ys, w.scaled.data(), w.page.w, w.rows);
  HDC dc = GetDC(w.hwnd);
  if (!dc) return;
  if (w.exposed) FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  w.exposed = false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w.page.w;
  info.bmiHeader.biHeight = -w.page.h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, w.page.x, w.page.y, DWORD(w.page.w), DWORD(w.page.h), 0, 0, 0, UINT(w.page.h), w.scaled.data(),
                    &info, DIB_RGB_COLORS);
  ReleaseDC(w.hwnd, dc);
}

void SetTitle(const std::wstring& text) { SetWindowTextW(w.hwnd, text.c_str()); }

void SetTitleMessage(const std::string& text) {
  SetTitle(std::wstring(kTitle) + L" - " + std::wstring(text.begin(), text.end()));
  w.titleUntil_ms = GetTickCount64() + kTitleMessage_ms;
}

[[noreturn]] void StopChildAndQuit() {
  signals::StopChild(w.child);
  w.child = -1;
  // A closed window ends the program as EXIT does.
  runtime::Halt(0);
}

// The page pixel under a client position, and whether it lies on the page.
bool PagePixel(int wx, int wy, int& x, int& y) { return frame::PagePixel(w.page, wx, wy, x, y); }

// The driver's position follows the host pointer, clamped to its ranges; over
// the page the host pointer is hidden (the driver draws its own), over the bars it
// shows.
void Pointer(int wx, int wy) {
  int x = 0, y = 0;
  PagePixel(wx, wy, x, y);
  mouse::OnMotion(x, y);
  record::Move(x, y, GetTickCount64());
}

void PushKey(uint8_t ch, uint8_t scan = 0) {
  keyboard::PushKey(ch, scan);
  record::Key(ch, scan, GetTickCount64());
}

// The next free SHOTnnnn.PNG of the working folder, created new so that no file
// is ever replaced.
void Screenshot() {
  std::vector<bool> used(10000);
  dos::SearchRec rec;
  for (int e = dos::FindFirst("SHOT????.PNG", rec); e == 0; e = dos::FindNext(rec)) {
    unsigned n = 0;
    if (rec.name.size() == 12 && std::sscanf(rec.name.c_str() + 4, "%4u", &n) == 1 && n < used.size()) used[n] = true;
  }
  dos::FindClose(rec);
  const std::vector<uint8_t> bytes = png::EncodeRgb(VisiblePageRgb(), kScreenWidth_px, kScreenHeight_px);
  for (unsigned n = 1; n < used.size() && !bytes.empty(); ++n) {
    if (used[n]) continue;
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04u.PNG", n);
    dos::File f;
    const int made = dos::CreateNew(name, f);
    if (made == dos::kFileExists) continue;
    if (made != 0) break;
    const bool written = dos::Write(f, bytes.data(), bytes.size()) == 0;
    if (dos::Close(f) == 0 && written) {
      record::Screenshot(name, GetTickCount64());
      SetTitleMessage(std::string(name) + " written");
      return;
    }
    dos::Erase(name);
    break;
  }
  SetTitleMessage("no screenshot written");
}

void ToggleFullScreen() {
  LONG_PTR style = GetWindowLongPtrW(w.hwnd, GWL_STYLE);
  if (!w.full) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    w.placement.length = sizeof w.placement;
    if (!GetWindowPlacement(w.hwnd, &w.placement) ||
        !GetMonitorInfoW(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor))
      return;
    SetWindowLongPtrW(w.hwnd, GWL_STYLE, style & ~LONG_PTR(WS_OVERLAPPEDWINDOW));
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(w.hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(w.hwnd, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
    SetWindowPlacement(w.hwnd, &w.placement);
    SetWindowPos(w.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  w.full = !w.full;
  w.exposed = true;
}

// A key that is not a character. F11 and F12 belong to the window, never to the
// programs.
void Key(WPARAM vk, bool repeat) {
  if (vk == VK_F11) {
    if (!repeat) ToggleFullScreen();
    return;
  }
  if (vk == VK_F12) {
    if (!repeat) Screenshot();
    return;
  }
  struct Map {
    WPARAM vk;
    uint8_t ch, scan;
  };
  static constexpr Map kMap[] = {{VK_RETURN, 13, 0},
                                 {VK_ESCAPE, 27, 0},
                                 {VK_BACK, 8, 0},
                                 {VK_TAB, 9, 0},
                                 {VK_F1, 0, keyboard::kF1},
                                 {VK_F2, 0, keyboard::kF2},
                                 {VK_F3, 0, keyboard::kF3},
                                 {VK_F4, 0, keyboard::kF4},
                                 {VK_F5, 0, keyboard::kF5},
                                 {VK_F6, 0, keyboard::kF6},
                                 {VK_F7, 0, keyboard::kF7},
                                 {VK_F8, 0, keyboard::kF8},
                                 {VK_F9, 0, keyboard::kF9},
                                 {VK_F10, 0, keyboard::kF10},
                                 {VK_UP, 0, keyboard::kUp},
                                 {VK_DOWN, 0, keyboard::kDown},
                                 {VK_LEFT, 0, keyboard::kLeft},
                                 {VK_RIGHT, 0, keyboard::kRight},
                                 {VK_HOME, 0, keyboard::kHome},
                                 {VK_END, 0, keyboard::kEnd},
                                 {VK_PRIOR, 0, keyboard::kPgUp},
                                 {VK_NEXT, 0, keyboard::kPgDn},
                                 {VK_INSERT, 0, keyboard::kIns},
                                 {VK_DELETE, 0, keyboard::kDel}};
  for (const Map& m : kMap) {
    if (m.vk == vk) {
      PushKey(m.ch, m.scan);
      return;
    }
  }
  // Control with a letter gives the control code, as on a PC.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  if (ctrl && !alt && vk >= 'A' && vk <= 'Z') PushKey(uint8_t(vk - 'A' + 1));
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CLOSE: w.closing = true; return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt with F4 closes the window, as everywhere on Windows.
      if (message == WM_SYSKEYDOWN && wp == VK_F4) break;
      Key(wp, (lp & (1 << 30)) != 0);
      return 0;
    case WM_CHAR: {
      // The characters the keys make; control codes came as keys. (AltGr is Ctrl
      // and Alt together and makes characters.)
      const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
      if (wp >= 32 && wp < 127 && (!ctrl || alt)) PushKey(uint8_t(wp));
      return 0;
    }
    case WM_SYSCHAR: return 0;
    case WM_MOUSEMOVE: Pointer(short(LOWORD(lp)), short(HIWORD(lp))); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      Pointer(short(LOWORD(lp)), short(HIWORD(lp)));
      const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
      const int b = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? 0
                    : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? 1
                                                                             : 2;
      // The pointer stays with the window while a button is held.
      if (down) SetCapture(hwnd);
      else ReleaseCapture();
      mouse::OnButton(b, down);
      // The script knows the left button's halves and the right button's click.
      if (b == 0) record::Button(down, GetTickCount64());
      if (b == 1 && !down) record::RightClick(mouse::State().x, mouse::State().y, GetTickCount64());
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        int x = 0, y = 0;
        SetCursor(PagePixel(p.x, p.y, x, y) ? nullptr : LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO: {
      RECT r{0, 0, kMinimumWidth, kMinimumHeight};
      AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case 0x02E0: {  // WM_DPICHANGED: the size the system suggests for the new monitor
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      w.exposed = true;
      return 0;
    }
    case WM_SIZE: w.exposed = true; return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      w.exposed = true;
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wp, lp);
}

void Tick() {
  if (w.titleUntil_ms && GetTickCount64() >= w.titleUntil_ms) {
    w.titleUntil_ms = 0;
    SetTitle(kTitle);
  }
  Present(false);
}

// Handles what is pending; when nothing is, waits for a message (or the child's
// end) up to wait_ms.
void Pump(int wait_ms) {
  if (signals::QuitSignalled() || w.closing) StopChildAndQuit();
  MSG msg;
  bool any = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!any) {
    HANDLE process = child::Process();
    MsgWaitForMultipleObjects(process ? 1 : 0, process ? &process : nullptr, FALSE, DWORD(std::max(wait_ms, 1)),
                              QS_ALLINPUT);
  }
  if (signals::QuitSignalled() || w.closing) StopChildAndQuit();
  Tick();
}

// The largest 4:3 client area up to the default that fits the work area.
void DefaultSize(int& width, int& height) {
  width = kDefaultWidth;
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left)
    width = std::min({width, int(work.right - work.left) - 16, (int(work.bottom - work.top) - 64) * 4 / 3});
  width = std::max(width / 4 * 4, kMinimumWidth);
  height = width * 3 / 4;
}

// Pixels of the window are pixels of the screen on every monitor; where the
// system has no such call (before Windows 10), the whole process is aware of one.
void BeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  auto set = user ? reinterpret_cast<SetContext>(
                        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                  : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is (HANDLE)-4.
  if (!set || !set(reinterpret_cast<HANDLE>(intptr_t(-4)))) SetProcessDPIAware();
}

}  // namespace

// The window is made here, hidden, since only making it shows whether there is a
// screen to put it on (under wine without a display there is none); graphics mode
// shows it.
bool Open() {
  BeDpiAware();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResource));
  wc.hCursor = nullptr;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kClass;
  int width = 0, height = 0;
  DefaultSize(width, height);
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // One window for the whole run.
  if (RegisterClassExW(&wc))
    w.hwnd = CreateWindowExW(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!w.hwnd) {
    std::fprintf(stderr, "quorvelixan: no screen to open a window on (error %lu)\n", GetLastError());
    return false;
  }
  w.frame.assign(size_t(kScreenWidth_px) * kScreenHeight_px, 0);
  return true;
}

void EnterGraphicsMode() {
  if (!w.hwnd || w.shownWindow) return;
  w.shownWindow = true;
  if (const char* path = std::getenv("QUORVELIXAN_RECORD"); path && *path && !record::Recording()) {
    if (!record::Start(path, clock::Now(), GetTickCount64())) {
      if (errno == EEXIST)
        std::fprintf(stderr, "quorvelixan: %s is there already: it is left as it is, and nothing is recorded\n", path);
      else std::fprintf(stderr, "quorvelixan: cannot write the recording %s\n", path);
    }
  }
  ShowWindow(w.hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(w.hwnd);
  w.exposed = true;
  Present(true);
}

void LeaveGraphicsMode() {
  if (w.wave) {
    waveOutReset(w.wave);
    waveOutUnprepareHeader(w.wave, &w.header, sizeof w.header);
    waveOutClose(w.wave);
    w.wave = nullptr;
  }
  if (w.hwnd && w.shownWindow) ShowWindow(w.hwnd, SW_HIDE);
  w.shownWindow = false;
}

void Poll() { Pump(1); }

void Delay(int ms) {
  const uint64_t end = GetTickCount64() + uint64_t(ms);
  for (;;) {
    const uint64_t now = GetTickCount64();
    if (now >= end) break;
    Pump(int(std::min<uint64_t>(end - now, 5)));
  }
  Present(false);
}

uint64_t Now_ms() { return GetTickCount64(); }

void WarpPointer(int x, int y) {
  if (!w.hwnd || w.page.w <= 0 || GetForegroundWindow() != w.hwnd) return;
  POINT p{};
  RECT client{};
  GetCursorPos(&p);
  ScreenToClient(w.hwnd, &p);
  GetClientRect(w.hwnd, &client);
  if (!PtInRect(&client, p)) return;
  POINT to{w.page.x + int((2LL * x + 1) * w.page.w / (2 * kScreenWidth_px)),
           w.page.y + int((2LL * y + 1) * w.page.h / (2 * kScreenHeight_px))};
  ClientToScreen(w.hwnd, &to);
  SetCursorPos(to.x, to.y);
}

void Silence() {
  if (w.wave && w.toneHz > 0) {
    waveOutReset(w.wave);
    waveOutUnprepareHeader(w.wave, &w.header, sizeof w.header);
  }
  w.toneHz = 0;
}

// A square wave of whole periods, looped by the device until the tone changes.
void Tone(int hz) {
  if (w.noWave || hz <= 0) return;
  if (!w.wave) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kSampleRate * 2;
    if (waveOutOpen(&w.wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      w.wave = nullptr;
      w.noWave = true;
      std::fprintf(stderr, "quorvelixan: no sound device: the speaker stays silent\n");
      return;
    }
  }
  Silence();
  const int periods = std::max(1, hz / 4);  // about a quarter of a second
  const size_t count = size_t(std::max<long long>(2, (long long)periods * kSampleRate / hz));
  w.samples.resize(count);
  for (size_t i = 0; i < count; ++i) w.samples[i] = (uint64_t(i) * uint64_t(hz) * 2 / kSampleRate) % 2 ? 6000 : -6000;
  w.header = WAVEHDR{};
  w.header.lpData = reinterpret_cast<LPSTR>(w.samples.data());
  w.header.dwBufferLength = DWORD(count * sizeof(int16_t));
  w.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  w.header.dwLoops = 0xFFFFFFFF;
  if (waveOutPrepareHeader(w.wave, &w.header, sizeof w.header) == MMSYSERR_NOERROR &&
      waveOutWrite(w.wave, &w.header, sizeof w.header) == MMSYSERR_NOERROR)
    w.toneHz = hz;
}

int WaitForChild(pid_t child) {
  w.child = child;
  // The engine draws into the shared screen; keep showing it and feeding keys.
  while (!child::Ended()) Pump(2);
  w.child = -1;
  Present(true);
  return 0;
}

}  // namespace machine::display::window
