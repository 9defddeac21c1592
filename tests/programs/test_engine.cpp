// A program that stands in for an engine and misbehaves as its file name says:
//   F-OREVER.EXE  never ends on its own: it waits for Esc in the shared key buffer
//   C-RASHES.EXE  dies of a segmentation fault
//   G-ARBAGE.EXE  writes binary garbage to its standard output and error, ends well
//   P-AINTER.EXE  fills the PictureArea with colour 5 and ends well
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "machine/adapter.h"
#include "machine/keyboard.h"

int main(int, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  if (!machine::AttachInheritedAdapter()) {
    std::fprintf(stderr, "%s: no shared screen\n", name.c_str());
    return 1;
  }
  if (name.rfind("F-", 0) == 0) {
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
    for (int y = 35; y <= 325; ++y) std::memset(&machine::TheAdapter().pages[0][y][240], 5, 391);
    machine::ScreenChanged();
    return 0;
  }
  return 2;
}
