// The pieces of the C++ run time that the engines use, for their build on the small
// C library (cmake/small_libc.cmake), which is built without exceptions: the
// compiler's own pieces come with the unwinder and the system's C library.
//
// An engine throws nothing: the library's errors that would throw (a string past
// its largest size, say) end the engine with their message, and a memory request
// that fails goes to the new-handler the run time installs (machine/runtime.h),
// as it does with the compiler's own operator new.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "machine/wake.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void* Allocate(std::size_t bytes) {
  for (;;) {
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) Fail("out of memory");
    handler();
  }
}

// A function-local static's guard (the Itanium C++ ABI's 64 bits): its first byte,
// which the compiled code reads before calling here, says it is initialised; the
// word in its second half is 1 while one thread initialises it, 0 otherwise.
std::atomic<std::uint8_t>& Done(std::uint64_t* guard) { return *reinterpret_cast<std::atomic<std::uint8_t>*>(guard); }
std::atomic<std::uint32_t>& Busy(std::uint64_t* guard) {
  return *reinterpret_cast<std::atomic<std::uint32_t>*>(reinterpret_cast<char*>(guard) + 4);
}

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace std {
void __throw_bad_alloc() { Fail("out of memory"); }
void __throw_bad_array_new_length() { Fail("an array's length out of range"); }
void __throw_length_error(const char* what) { Fail(what); }
void __throw_logic_error(const char* what) { Fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Fail(what); }
}  // namespace std

extern "C" {

// 1: the caller initialises the static and then releases the guard; 0: it is done.
int __cxa_guard_acquire(std::uint64_t* guard) {
  for (;;) {
    if (Done(guard).load(std::memory_order_acquire)) return 0;
    std::uint32_t idle = 0;
    if (Busy(guard).compare_exchange_strong(idle, 1, std::memory_order_acquire)) {
      if (!Done(guard).load(std::memory_order_acquire)) return 1;
      Busy(guard).store(0, std::memory_order_release);  // finished meanwhile
      machine::WakeAll(Busy(guard));
      return 0;
    }
    machine::WaitWhile(Busy(guard), 1);
  }
}

void __cxa_guard_release(std::uint64_t* guard) {
  Done(guard).store(1, std::memory_order_release);
  Busy(guard).store(0, std::memory_order_release);
  machine::WakeAll(Busy(guard));
}

void __cxa_guard_abort(std::uint64_t* guard) {
  Busy(guard).store(0, std::memory_order_release);
  machine::WakeAll(Busy(guard));
}

}  // extern "C"
