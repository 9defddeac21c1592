// The fence's own test: the page's display has no SDL either. Never compiled.
#include <emscripten.h>
#include <SDL2/SDL.h>  // fence: crossing use the window's backend through machine/linux/backends.h

#include "machine/web/turn.h"
