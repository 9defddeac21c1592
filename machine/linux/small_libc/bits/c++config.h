// The compiler's configuration of its C++ library, less the waits on a chosen clock
// that only the system's own C library has: std::mutex and std::condition_variable
// then wait as they do on any POSIX system. (Found before the compiler's own, in
// the engines' small-C-library build.)
#include_next <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
