// A program that stands in for an engine and misbehaves as its file name says:
//   F-OREVER.EXE  never ends on its own: it waits for Esc in the shared key buffer
//   C-RASHES.EXE  dies of a segmentation fault
//   G-ARBAGE.EXE  writes binary garbage to its standard output and error, ends well
//   P-AINTER.EXE  fills the PictureArea with colour 5 and ends well
//   W-AITING.EXE  writes its process number to W-AITING.PID, then waits as F-OREVER
// and those that break a rule of the screen they are lent (each also paints the
// PictureArea with colour 5, as a good engine would draw there):
//   R-EDPALS.EXE  sets every palette register to red
//   V-ISPAGE.EXE  shows page 1 (blank)
//   S-CRIBBL.EXE  fills the whole of page 0 outside the PictureArea with colour 9
//   K-EYSBAD.EXE  leaves the key buffer's counters claiming more than it holds
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "machine/adapter.h"
#include "machine/keyboard.h"

int main(int, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.find_last_of("/\\") + 1);
  if (!machine::AttachInheritedAdapter()) {
    std::fprintf(stderr, "%s: no shared screen\n", name.c_str());
    return 1;
  }
  machine::Adapter& a = machine::TheAdapter();
  auto paint = [&a] {
    for (int y = 35; y <= 325; ++y) std::memset(&a.pages[0][y][240], 5, 391);
  };
  if (name.rfind("W-", 0) == 0) {
    FILE* f = std::fopen("W-AITING.PID", "w");
    if (!f) return 3;
    std::fprintf(f, "%ld\n", long(getpid()));
    std::fclose(f);
  }
  if (name.rfind("F-", 0) == 0 || name.rfind("W-", 0) == 0) {
    for (;;) {
      while (machine::keyboard::KeyWaiting()) {
        if (machine::keyboard::ReadByte() == 27) return 0;
      }
      usleep(1000);
    }
  }
  if (name.rfind("C-", 0) == 0) raise(SIGSEGV);
  if (name.rfind("G-", 0) == 0) {
    unsigned char junk[4096];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = static_cast<unsigned char>(i * 131 + 7);
    for (int i = 0; i < 64; ++i) {
      fwrite(junk, 1, sizeof junk, stderr);
      fwrite(junk, 1, sizeof junk, stdout);
    }
    return 0;
  }
  if (name.rfind("P-", 0) == 0) {
    paint();
    machine::ScreenChanged();
    return 0;
  }
  if (name.rfind("R-", 0) == 0) {
    paint();
    std::memset(a.palette, 4, sizeof a.palette);
    machine::ScreenChanged();
    return 0;
  }
  if (name.rfind("V-", 0) == 0) {
    paint();
    a.visualPage.store(1);
    machine::ScreenChanged();
    return 0;
  }
  if (name.rfind("S-", 0) == 0) {
    for (int y = 0; y < machine::kScreenHeight_px; ++y) std::memset(a.pages[0][y], 9, machine::kScreenWidth_px);
    paint();
    machine::ScreenChanged();
    return 0;
  }
  if (name.rfind("K-", 0) == 0) {
    paint();
    a.keys.head.store(a.keys.tail.load() + 1000);
    machine::ScreenChanged();
    return 0;
  }
  return 2;
}
