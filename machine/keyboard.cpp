/*
 * Passes key bytes through a ring buffer in the adapter, whose head and tail counters run on
 * freely and are reduced modulo the buffer size only to address a byte.
 */
#include "machine/keyboard.h"

#include "machine/adapter.h"

namespace machine::keyboard {

bool PushKey(uint8_t ch, uint8_t scan) {
  KeyBuffer& k = TheAdapter().keys;
  uint32_t head = k.head.load(std::memory_order_acquire);
  uint32_t tail = k.tail.load(std::memory_order_relaxed);
  uint32_t need = ch == 0 ? 2 : 1;
  // Unsigned subtraction gives the fill even after tail wraps: head 4294967295 and tail 1 mean 2
  // bytes waiting.
  if (tail - head + need > uint32_t(kKeyBufferBytes)) return false;
  k.bytes[tail % kKeyBufferBytes] = ch;
  if (ch == 0) k.bytes[(tail + 1) % kKeyBufferBytes] = scan;
  // Both bytes of an extended key become visible at once.
  k.tail.store(tail + need, std::memory_order_release);
  return true;
}

uint8_t ReadByte() {
  KeyBuffer& k = TheAdapter().keys;
  uint32_t head = k.head.load(std::memory_order_relaxed);
  if (head == k.tail.load(std::memory_order_acquire)) return 0;
  uint8_t b = k.bytes[head % kKeyBufferBytes];
  k.head.store(head + 1, std::memory_order_release);
  return b;
}

bool MendBuffer() {
  KeyBuffer& k = TheAdapter().keys;
  uint32_t head = k.head.load(std::memory_order_acquire);
  uint32_t tail = k.tail.load(std::memory_order_acquire);
  if (tail - head <= uint32_t(kKeyBufferBytes)) return false;
  // Moving head up to tail empties the buffer without touching tail, the counter PushKey advances.
  k.head.store(tail, std::memory_order_release);
  return true;
}

}  // namespace machine::keyboard
