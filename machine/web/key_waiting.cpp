// The key-waiting test of the web machine. A program runs inside the page's own
// turn, so its key test is where the browser gets time to deliver the keys.
#include "machine/adapter.h"
#include "machine/keyboard.h"
#include "machine/web/turn.h"

namespace machine::keyboard {

bool KeyWaiting() {
  web::YieldIfDue();
  KeyBuffer& k = TheAdapter().keys;
  return k.head.load(std::memory_order_relaxed) != k.tail.load(std::memory_order_acquire);
}

}  // namespace machine::keyboard
