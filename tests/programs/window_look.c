/* Watches a window's picture, for the tests that click it: the shell takes a
   click where the pointer is when it gets to it, so a test waits until the window
   has settled, acts, and waits until the window shows the answer.

     window_look WINDOW settle              until nothing changed for 300 ms;
                                            prints the picture's hash
     window_look WINDOW change HASH MS      until the picture differs from HASH
                                            (at most MS ms), then settled; prints
                                            the new hash

   The page's top 25 rows (the date, the title and the running clock) are not
   looked at. Gives up on settling after 20 s, and says nothing of it: the caller
   goes on as the window then stands. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* d;
static Window win;

static long long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

static void nap_ms(int ms) {
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, NULL);
}

static uint64_t look(void) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, win, &a)) return 0;
  int w = a.width, h = a.height;
  int page_h = w * 3 <= h * 4 ? w * 3 / 4 : h;
  int top = (h - page_h) / 2 + 25 * page_h / 350;
  if (top >= h) return 0;
  XImage* img = XGetImage(d, win, 0, top, (unsigned)w, (unsigned)(h - top), AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t hash = 1469598103934665603ULL;
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      hash ^= XGetPixel(img, x, y) & 0xFFFFFF;
      hash *= 1099511628211ULL;
    }
  }
  XDestroyImage(img);
  return hash;
}

static uint64_t settled(uint64_t last) {
  long long since = now_ms(), end = since + 20000;
  while (now_ms() < end) {
    nap_ms(40);
    uint64_t h = look();
    if (h != last) {
      last = h;
      since = now_ms();
    } else if (now_ms() - since >= 300) {
      break;
    }
  }
  return last;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  d = XOpenDisplay(NULL);
  if (!d) return 1;
  win = (Window)strtoul(argv[1], NULL, 0);
  uint64_t h;
  if (strcmp(argv[2], "settle") == 0) {
    h = settled(look());
  } else if (strcmp(argv[2], "change") == 0 && argc == 5) {
    uint64_t before = strtoull(argv[3], NULL, 16);
    long long end = now_ms() + atol(argv[4]);
    h = look();
    while (h == before && now_ms() < end) {
      nap_ms(20);
      h = look();
    }
    h = settled(h);
  } else {
    return 2;
  }
  printf("%016llx\n", (unsigned long long)h);
  XCloseDisplay(d);
  return 0;
}
