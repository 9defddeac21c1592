/*
 * Stretches a page of pixels over a window, with the geometry worked out apart from the colours.
 * Taps gives each window column or row its page pixel and the weight of the next one; Scale
 * applies one such list across and another down.
 */
#include "machine/linux/sharp_scale.h"

#include <algorithm>
#include <cstddef>

namespace machine::sharp {
namespace {

// Mixes two 0x00RRGGBB colours, `w` 256ths of the second.
inline uint32_t Mix(uint32_t a, uint32_t b, int w) {
  if (w == 0 || a == b) return a;
  uint32_t v = uint32_t(256 - w), u = uint32_t(w);
  // Red and blue are mixed in one word: the weights sum to 256, so neither channel outgrows its 16
  // bits. The added halves round to nearest: 0 and 255 at weight 128 give 128.
  uint32_t rb = ((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * u + 0x800080u) >> 8 & 0xFF00FFu;
  uint32_t g = ((a & 0x00FF00u) * v + (b & 0x00FF00u) * u + 0x008000u) >> 8 & 0x00FF00u;
  return rb | g;
}

}  // namespace

std::vector<Tap> Taps(int source, int dest) {
  std::vector<Tap> taps(size_t(std::max(dest, 0)));
  for (int d = 0; d < dest; ++d) {
    Tap& t = taps[size_t(d)];
    if (dest < source) {
      // The page pixel under the window pixel's centre.
      t.first = int((2LL * d + 1) * source / (2LL * dest));
      continue;
    }
    // The footprint [d, d + 1) of the window, in page pixels times dest.
    long long from = 1LL * d * source, to = from + source;
    t.first = int(from / dest);
    long long edge = (t.first + 1LL) * dest;
    // With source 2 and dest 3, pixel 1 covers 2 to 4 and the edge lies at 3, so the next pixel's
    // weight is 128.
    if (to > edge && t.first + 1 < source) t.next_256 = int(((to - edge) * 256 + source / 2) / source);
  }
  return taps;
}

Rect PageRect(int windowWidth, int windowHeight) {
  Rect r;
  // True when the window is no wider than 4:3. A 1000 x 600 window is wider, giving 800 x 600 at x
  // = 100.
  if (windowWidth * 3 <= windowHeight * 4) {
    r.w = windowWidth;
    r.h = windowWidth * 3 / 4;
  } else {
    r.h = windowHeight;
    r.w = windowHeight * 4 / 3;
  }
  r.x = (windowWidth - r.w) / 2;
  r.y = (windowHeight - r.h) / 2;
  return r;
}

void Scale(const uint32_t* page, int pageWidth, int pageHeight, const std::vector<Tap>& xs, const std::vector<Tap>& ys,
           uint32_t* dest, int destPitch_px, std::vector<uint32_t>& rows) {
  const size_t width = xs.size();
  rows.resize(width * size_t(pageHeight));
  // Each page row scaled across once, then the window rows mixed from two of them.
  for (int y = 0; y < pageHeight; ++y) {
    const uint32_t* in = page + size_t(y) * size_t(pageWidth);
    uint32_t* out = &rows[size_t(y) * width];
    for (size_t x = 0; x < width; ++x) {
      const Tap& t = xs[x];
      // The neighbour is read even at weight 0, so the last column needs the clamp.
      out[x] = Mix(in[t.first], in[std::min(t.first + 1, pageWidth - 1)], t.next_256);
    }
  }
  for (size_t y = 0; y < ys.size(); ++y) {
    const Tap& t = ys[y];
    const uint32_t* a = &rows[size_t(t.first) * width];
    uint32_t* out = dest + y * size_t(destPitch_px);
    if (t.next_256 == 0) {
      std::copy(a, a + width, out);
      continue;
    }
    const uint32_t* b = &rows[size_t(std::min(t.first + 1, pageHeight - 1)) * width];
    for (size_t x = 0; x < width; ++x) out[x] = Mix(a[x], b[x], t.next_256);
  }
}

}  // namespace machine::sharp
