// The fence's own test: each line that ends in the crossing mark must be reported,
// and nothing else in this file. Never compiled.
#include <SDL.h>  // fence: crossing use machine/graph.h
#include <unistd.h>  // fence: crossing use machine/dos.h
#include <sys/stat.h>  // fence: crossing
#include <stdio.h>  // fence: crossing use <cstdio>
#include "SDL_events.h"  // fence: crossing use machine/graph.h
#include <fstream>  // fence: crossing use machine/dos.h
#include <filesystem>  // fence: crossing
#include <iostream>  // fence: crossing use machine/console.h
#  include   <X11/Xlib.h>  // fence: crossing use a service declared in a machine/ header
#include "state.h"  // fence: crossing use "machine/...", "shell/..."
#include "machine/linux/script.h"  // fence: crossing use a script named by QUORVELIXAN_SCRIPT
#include "machine/linux/screen_image.h"  // fence: crossing use machine/adapter.h
#include "machine/linux/backends.h"  // fence: crossing use machine/graph.h and machine/console.h
#include "machine/linux/new_backend.h"  // fence: crossing use the shared header in machine/
#include "machine/web/turn.h"  // fence: crossing use machine/console.h
#include "machine/web/programs.h"  // fence: crossing use machine/run_program.h
#include "machine/display.h"  // fence: crossing use machine/graph.h and machine/console.h
#include "machine/runtime_end.h"  // fence: crossing use machine/runtime.h
#include <cstdio>
#include <cstdlib>
#include <string>
#include <hwy/highway.h>
#include "hwy/foreach_target.h"
#include <cpuid.h>
#include "machine/dos.h"
#include "machine/console.h"
#include "machine/run_program.h"
#include "machine/linuxish.h"
#include "shell/state.h"
// #include <unistd.h> in a comment is no include
/* #include <SDL.h>
   nor in a block comment: exit(1); */

namespace shell {

void Crossings(std::vector<int>& v, Thing& file, Thing* p) {
  FILE* f = std::fopen("x", "r");  // fence: crossing use machine/dos.h (OpenRead
  fclose(f);  // fence: crossing
  std::printf("%d\n", 1);  // fence: crossing use machine/console.h (Write)
  std::fprintf(stderr, "no\n");  // fence: crossing use machine/dos.h (Write) for a file, machine/runtime.h (ReportError)
  const char* home = std::getenv("HOME");  // fence: crossing use a service of machine/
  setenv("A", "b", 1);  // fence: crossing
  std::exit(1);  // fence: crossing use machine/runtime.h (Halt
  ::abort();  // fence: crossing
  std::system("ls");  // fence: crossing use machine/run_program.h (RunProgram)
  std::remove("old.txt");  // fence: crossing use machine/dos.h (Erase)
  std::rename ("a", "b");  // fence: crossing
  puts("x");  // fence: crossing
  auto out = stdout;  // fence: crossing use machine/console.h (Write)
  std::atexit(Done);  // fence: crossing use machine/runtime.h (ExitProc
}

void Allowed(std::vector<int>& v, Thing& file, Thing* p, char* buf) {
  std::snprintf(buf, 8, "%d", 1);
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  file.remove("x");
  p->exit(0);
  machine::runtime::Halt(0);
  machine::dos::Rename("a", "b");
  const char* text = "fopen(\"x\") and exit(0) in a string";
  char c = '(';
  int n = 1'000'000;
  int m = 0xFF'FF;
  const char* raw = R"(getenv("HOME"))";
  int exitCode = 0, printfs = 0, my_exit = 0;
  // exit(0) in a comment
  Exit(0);
}

}  // namespace shell
