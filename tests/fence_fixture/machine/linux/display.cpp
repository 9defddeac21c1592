// The fence's own test: any other file of machine/ reaches SDL only through the
// window. Never compiled.
#include <SDL.h>  // fence: crossing use the window's backend through machine/linux/backends.h
#include "SDL_video.h"  // fence: crossing use the window's backend through machine/linux/backends.h
#include <signal.h>
#include <X11/Xlib.h>

#include "machine/linux/backends.h"
#include "machine/linux/signals.h"
// #include <SDL.h> in a comment is no include
