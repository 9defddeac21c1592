// The fence's own test: the window is machine/'s one file that includes SDL, and
// machine/ may include the platform's headers and call what it likes. Never compiled.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>
#include <cstdio>

#include "machine/linux/backends.h"

void Allowed() {
  std::fprintf(stderr, "fine here\n");
  std::exit(1);
}
