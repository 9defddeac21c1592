// Read before every file of the engines built on the small C library
// (cmake/small_libc.cmake). The compiler's C++ headers are configured for the
// system's own C library; these are the few of its names they take for granted
// that the small one does not have.
#pragma once

// Version tests of the system's C library: none of its versions is this one.
#define __GLIBC_PREREQ(major, minor) 0

#ifdef __cplusplus
#include <locale.h>
typedef locale_t __locale_t;

// The character classes of std::ctype's table, which no engine uses: distinct bits
// of its 16-bit mask.
enum {
  _ISupper = 1 << 8,
  _ISlower = 1 << 9,
  _ISalpha = 1 << 10,
  _ISdigit = 1 << 11,
  _ISxdigit = 1 << 12,
  _ISspace = 1 << 13,
  _ISprint = 1 << 14,
  _ISgraph = 1 << 15,
  _ISblank = 1 << 0,
  _IScntrl = 1 << 1,
  _ISpunct = 1 << 2,
  _ISalnum = 1 << 3,
};
#endif
