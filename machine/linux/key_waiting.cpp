// The key-waiting test of a process of its own: the display of the shell feeds
// the buffer from another process, so looking is all there is to do.
#include "machine/adapter.h"
#include "machine/keyboard.h"

namespace machine::keyboard {

bool KeyWaiting() {
  KeyBuffer& k = TheAdapter().keys;
  return k.head.load(std::memory_order_relaxed) != k.tail.load(std::memory_order_acquire);
}

}  // namespace machine::keyboard
