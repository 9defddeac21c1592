// The fast path's entries, and the choice of the instruction set it runs on: the best
// one compiled (fast_vector.cpp) that both the processor and the system support,
// chosen when first used.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fast_column.h"
#include "engine/fast_vector.h"
#include "hwy/highway.h"
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace engine {

namespace {

#if HWY_ARCH_X86
// The instruction sets that both the processor and the operating system support:
// the processor's CPUID bits for every feature the compiler may use in that target,
// and for AVX and AVX-512 the register state the system saves on a context switch
// (XCR0). Asked when the fast path is first used, never at load time.
int64_t ProcessorTargets() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned top = __get_cpuid_max(0, nullptr);
  if (top < 1) return 0;
  __cpuid(1, a, b, c, d);
  const unsigned ecx1 = c, edx1 = d;
  unsigned ebx7 = 0;
  if (top >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    ebx7 = b;
  }
  uint64_t xcr0 = 0;
  if (ecx1 & (1u << 27)) {  // OSXSAVE: xgetbv may be used
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = lo | uint64_t(hi) << 32;
  }
  auto all = [](unsigned reg, unsigned bits) { return (reg & bits) == bits; };
  int64_t t = 0;
  // SSE2, SSE3, SSSE3
  if (all(edx1, 1u << 26) && all(ecx1, 1u << 0 | 1u << 9)) t |= HWY_SSSE3;
  // SSE4.1, SSE4.2, PCLMULQDQ, AES
  if ((t & HWY_SSSE3) && all(ecx1, 1u << 19 | 1u << 20 | 1u << 1 | 1u << 25)) t |= HWY_SSE4;
  // AVX, FMA, F16C; AVX2, BMI1, BMI2; XMM and YMM state
  if ((t & HWY_SSE4) && (xcr0 & 0x6) == 0x6 && all(ecx1, 1u << 28 | 1u << 12 | 1u << 29) &&
      all(ebx7, 1u << 5 | 1u << 3 | 1u << 8))
    t |= HWY_AVX2;
  // AVX-512 F, DQ, BW, VL; opmask and ZMM state
  if ((t & HWY_AVX2) && (xcr0 & 0xE6) == 0xE6 && all(ebx7, 1u << 16 | 1u << 17 | 1u << 30 | 1u << 31)) t |= HWY_AVX3;
  return t;
}
#else
int64_t ProcessorTargets() { return 0; }  // only the static target is compiled
#endif

// Indices into kFastVariants of what this processor runs, best first.
const std::vector<size_t>& UsableVariants() {
  static const std::vector<size_t> usable = [] {
    std::vector<size_t> u;
    const int64_t have = ProcessorTargets();
    for (size_t i = 0; i < kFastVariantCount; ++i)
      if (i + 1 == kFastVariantCount || (have & kFastVariants[i].target)) u.push_back(i);
    return u;
  }();
  return usable;
}

// The variant in use; chosen on first use, changed only by UseFastPathTarget.
std::atomic<const FastVariant*> g_chosen{nullptr};

const FastVariant& Chosen() {
  const FastVariant* v = g_chosen.load(std::memory_order_acquire);
  if (HWY_UNLIKELY(v == nullptr)) {
    v = &kFastVariants[UsableVariants()[0]];
    g_chosen.store(v, std::memory_order_release);
  }
  return *v;
}

}  // namespace

FastStats FastColumns(const Picture& pic, int firstColumn, int columns, int16_t* counts) {
  FastStats stats;
  float xs[kColumns];
  columns = std::clamp(columns, 0, kColumns);
  for (int k = 0; k < columns; ++k) xs[k] = ColumnX(pic, firstColumn + k);
  if (columns > 0) Chosen().columns(pic, xs, columns, counts, stats);
  return stats;
}

const char* FastPathTarget() { return FastPathTargetName(Chosen().target); }

const char* FastPathTargetName(int64_t target) { return hwy::TargetName(target); }

std::vector<int64_t> FastPathTargets() {
  std::vector<int64_t> t;
  for (size_t i : UsableVariants()) t.push_back(kFastVariants[i].target);
  return t;
}

std::vector<FastStepLane> FastStep(const Picture& pic, float x, float y, float zx, float zy) {
  return Chosen().step(pic, {FastStepStart{x, y, zx, zy}});
}

std::vector<FastStepLane> FastStep(const Picture& pic, const std::vector<FastStepStart>& starts) {
  return starts.empty() ? std::vector<FastStepLane>{} : Chosen().step(pic, starts);
}

size_t FastBareSteps(const Picture& pic, long laneSteps) { return Chosen().bare(pic, laneSteps); }

void UseFastPathTarget(int64_t target) {
  const std::vector<size_t>& usable = UsableVariants();
  const FastVariant* pick = &kFastVariants[usable[0]];
  for (size_t i : usable)
    if (kFastVariants[i].target == target) pick = &kFastVariants[i];
  g_chosen.store(pick, std::memory_order_release);
}

}  // namespace engine
