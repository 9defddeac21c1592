#include "machine/png.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace machine::png {
namespace {

// ---- Deflate (RFC 1951) ----

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3, kMaxMatch = 258;
constexpr int kHashBits = 15;
// How many earlier places a match is looked for at, and the length from which
// the next place is not tried for a longer one: a screen compresses well within
// these, and they keep the time small.
constexpr int kMaxChain = 128;
constexpr int kLazyLimit = 32;
constexpr size_t kBlockTokens = 32768;
constexpr int kEndOfBlock = 256;
constexpr int kMaxCodeBits = 15, kMaxLengthCodeBits = 7;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<uint8_t, 19> kLengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A literal byte (distance 0) or a match of `length` bytes `distance` back.
struct Token {
  uint16_t length = 0;
  uint16_t distance = 0;
};

template <size_t N>
int Slot(const std::array<uint16_t, N>& base, int value) {
  return int(std::upper_bound(base.begin(), base.end(), value) - base.begin()) - 1;
}

struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t bits = 0;
  int count = 0;

  void Put(uint32_t value, int n) {
    bits |= uint64_t(value) << count;
    count += n;
    while (count >= 8) {
      out.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  void Flush() {
    if (count > 0) out.push_back(uint8_t(bits));
    bits = 0;
    count = 0;
  }
};

// The lengths of a Huffman code for the frequencies, none longer than maxBits.
// Every code has at least two symbols, so that it is complete (decoders refuse an
// incomplete code-length code).
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq, int maxBits) {
  const int n = int(freq.size());
  std::vector<int> used;
  for (int s = 0; s < n; ++s)
    if (freq[s] > 0) used.push_back(s);
  for (int s = 0; used.size() < 2; ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      used.push_back(s);
    }
  }
  // Leaves in rising frequency (ties by symbol); the internal nodes come out of
  // the merging in rising weight too, so two queues give the tree.
  std::sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
  const int leaves = int(used.size());
  std::vector<uint64_t> weight(size_t(2 * leaves - 1));
  std::vector<int> parent(size_t(2 * leaves - 1), -1);
  for (int i = 0; i < leaves; ++i) weight[size_t(i)] = freq[size_t(used[size_t(i)])];
  int nextLeaf = 0, nextNode = leaves, made = leaves;
  auto take = [&]() {
    if (nextLeaf < leaves && (nextNode >= made || weight[size_t(nextLeaf)] <= weight[size_t(nextNode)])) return nextLeaf++;
    return nextNode++;
  };
  while (made < 2 * leaves - 1) {
    int a = take(), b = take();
    weight[size_t(made)] = weight[size_t(a)] + weight[size_t(b)];
    parent[size_t(a)] = parent[size_t(b)] = made;
    ++made;
  }
  std::vector<int> depth(size_t(2 * leaves - 1), 0);
  for (int i = 2 * leaves - 3; i >= 0; --i) depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

  // How many codes of each length; codes longer than maxBits are folded in by
  // moving pairs up the tree, keeping the code complete.
  const int deepest = *std::max_element(depth.begin(), depth.begin() + leaves);
  std::vector<int> count(size_t(std::max(maxBits, deepest) + 1), 0);
  for (int i = 0; i < leaves; ++i) ++count[size_t(depth[size_t(i)])];
  for (int bits = int(count.size()) - 1; bits > maxBits; --bits) {
    while (count[size_t(bits)] > 0) {
      int j = bits - 2;
      while (count[size_t(j)] == 0) --j;
      count[size_t(bits)] -= 2;
      count[size_t(bits - 1)] += 1;
      count[size_t(j + 1)] += 2;
      count[size_t(j)] -= 1;
    }
  }
  // The shortest codes to the most frequent symbols.
  std::vector<uint8_t> lengths(size_t(n), 0);
  int leaf = leaves - 1;
  for (int bits = 1; bits <= maxBits; ++bits)
    for (int k = 0; k < count[size_t(bits)]; ++k) lengths[size_t(used[size_t(leaf--)])] = uint8_t(bits);
  return lengths;
}

// Canonical codes for the lengths, bit-reversed as deflate sends them.
std::vector<uint16_t> Codes(const std::vector<uint8_t>& lengths) {
  std::array<int, kMaxCodeBits + 2> count{}, next{};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (int bits = 1, code = 0; bits <= kMaxCodeBits; ++bits) {
    code = (code + count[size_t(bits - 1)]) << 1;
    next[size_t(bits)] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    int l = lengths[s];
    if (l == 0) continue;
    int code = next[size_t(l)]++, reversed = 0;
    for (int b = 0; b < l; ++b) reversed |= ((code >> b) & 1) << (l - 1 - b);
    codes[s] = uint16_t(reversed);
  }
  return codes;
}

// One code-length symbol (0 to 18) with its extra bits.
struct LengthSymbol {
  uint8_t symbol = 0, extra = 0, extraBits = 0;
};

// The lengths of both codes in the run-length form of the block header.
std::vector<LengthSymbol> RunLengths(const std::vector<uint8_t>& lengths) {
  std::vector<LengthSymbol> out;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t value = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      while (run >= 11) {
        size_t r = std::min<size_t>(run, 138);
        out.push_back({18, uint8_t(r - 11), 7});
        run -= r;
      }
      if (run >= 3) {
        out.push_back({17, uint8_t(run - 3), 3});
        run = 0;
      }
    } else {
      out.push_back({value, 0, 0});
      --run;
      while (run >= 3) {
        size_t r = std::min<size_t>(run, 6);
        out.push_back({16, uint8_t(r - 3), 2});
        run -= r;
      }
    }
    for (; run > 0; --run) out.push_back({value, 0, 0});
  }
  return out;
}

void WriteBlock(BitWriter& w, const std::vector<Token>& tokens, bool last) {
  std::vector<uint32_t> litFreq(286, 0), distFreq(30, 0);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      ++litFreq[t.length];
    } else {
      ++litFreq[size_t(257 + Slot(kLengthBase, t.length))];
      ++distFreq[size_t(Slot(kDistanceBase, t.distance))];
    }
  }
  litFreq[kEndOfBlock] = 1;
  std::vector<uint8_t> litLengths = CodeLengths(litFreq, kMaxCodeBits);
  std::vector<uint8_t> distLengths = CodeLengths(distFreq, kMaxCodeBits);
  int hlit = 286, hdist = 30;
  while (hlit > 257 && litLengths[size_t(hlit - 1)] == 0) --hlit;
  while (hdist > 1 && distLengths[size_t(hdist - 1)] == 0) --hdist;
  std::vector<uint8_t> both(litLengths.begin(), litLengths.begin() + hlit);
  both.insert(both.end(), distLengths.begin(), distLengths.begin() + hdist);
  std::vector<LengthSymbol> runs = RunLengths(both);
  std::vector<uint32_t> lengthFreq(19, 0);
  for (const LengthSymbol& r : runs) ++lengthFreq[r.symbol];
  std::vector<uint8_t> lengthLengths = CodeLengths(lengthFreq, kMaxLengthCodeBits);
  int hclen = 19;
  while (hclen > 4 && lengthLengths[kLengthCodeOrder[size_t(hclen - 1)]] == 0) --hclen;

  w.Put(last ? 1 : 0, 1);
  w.Put(2, 2);  // dynamic Huffman codes
  w.Put(uint32_t(hlit - 257), 5);
  w.Put(uint32_t(hdist - 1), 5);
  w.Put(uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) w.Put(lengthLengths[kLengthCodeOrder[size_t(i)]], 3);
  const std::vector<uint16_t> lengthCodes = Codes(lengthLengths);
  for (const LengthSymbol& r : runs) {
    w.Put(lengthCodes[r.symbol], lengthLengths[r.symbol]);
    if (r.extraBits) w.Put(r.extra, r.extraBits);
  }
  const std::vector<uint16_t> litCodes = Codes(litLengths), distCodes = Codes(distLengths);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      w.Put(litCodes[t.length], litLengths[t.length]);
      continue;
    }
    int ls = Slot(kLengthBase, t.length), ds = Slot(kDistanceBase, t.distance);
    w.Put(litCodes[size_t(257 + ls)], litLengths[size_t(257 + ls)]);
    w.Put(uint32_t(t.length - kLengthBase[size_t(ls)]), kLengthExtra[size_t(ls)]);
    w.Put(distCodes[size_t(ds)], distLengths[size_t(ds)]);
    w.Put(uint32_t(t.distance - kDistanceBase[size_t(ds)]), kDistanceExtra[size_t(ds)]);
  }
  w.Put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
}

// Greedy matching with one step of lookahead, over hash chains of three bytes.
struct Matcher {
  const uint8_t* d;
  size_t n;
  std::vector<int32_t> head = std::vector<int32_t>(size_t(1) << kHashBits, -1);
  std::vector<int32_t> prev;

  Matcher(const uint8_t* data, size_t size) : d(data), n(size), prev(size, -1) {}

  uint32_t Hash(size_t i) const {
    uint32_t v = uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8 | d[i + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void Insert(size_t i) {
    if (i + kMinMatch > n) return;
    uint32_t h = Hash(i);
    prev[i] = head[h];
    head[h] = int32_t(i);
  }
  // The longest earlier match at i (0 when none of kMinMatch), and its distance.
  int Longest(size_t i, int& distance) const {
    if (i + kMinMatch > n) return 0;
    const int limit = int(std::min<size_t>(kMaxMatch, n - i));
    int best = 0, chain = kMaxChain;
    for (int32_t j = head[Hash(i)]; j >= 0 && int(i) - j <= kWindow && chain-- > 0; j = prev[size_t(j)]) {
      if (d[size_t(j) + size_t(best)] != d[i + size_t(best)]) continue;
      int l = 0;
      while (l < limit && d[size_t(j) + size_t(l)] == d[i + size_t(l)]) ++l;
      if (l > best) {
        best = l;
        distance = int(i) - j;
        if (l == limit) break;
      }
    }
    return best >= kMinMatch ? best : 0;
  }
};

std::vector<Token> Tokens(const uint8_t* data, size_t size) {
  std::vector<Token> tokens;
  Matcher m(data, size);
  size_t i = 0;
  auto match = [&](int length, int distance, size_t insertFrom) {
    tokens.push_back({uint16_t(length), uint16_t(distance)});
    for (size_t k = insertFrom; k < i + size_t(length); ++k) m.Insert(k);
    i += size_t(length);
  };
  while (i < size) {
    int distance = 0;
    int length = m.Longest(i, distance);
    if (length == 0) {
      tokens.push_back({data[i], 0});
      m.Insert(i++);
      continue;
    }
    if (length < kLazyLimit) {
      m.Insert(i);
      int nextDistance = 0;
      if (m.Longest(i + 1, nextDistance) > length) {
        tokens.push_back({data[i], 0});
        ++i;
        continue;
      }
      match(length, distance, i + 1);
    } else {
      match(length, distance, i);
    }
  }
  return tokens;
}

// ---- PNG (ISO/IEC 15948) ----

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& body) {
  PutBigEndian(out, uint32_t(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The rows, each after the filter byte that makes it smallest by the usual
// measure: the sum of the filtered bytes taken as signed.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& rgb, int width, int height) {
  const size_t stride = size_t(width) * 3;
  std::vector<uint8_t> out;
  out.reserve((stride + 1) * size_t(height));
  std::vector<uint8_t> zero(stride, 0), line(stride), best(stride);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgb.data() + size_t(y) * stride;
    const uint8_t* up = y > 0 ? row - stride : zero.data();
    long bestSum = -1;
    int bestFilter = 0;
    for (int filter = 0; filter <= 4; ++filter) {
      long sum = 0;
      for (size_t i = 0; i < stride; ++i) {
        int a = i >= 3 ? row[i - 3] : 0, b = up[i], c = i >= 3 ? up[i - 3] : 0;
        int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
        line[i] = uint8_t(row[i] - predicted);
        sum += std::abs(int(int8_t(line[i])));
      }
      if (bestSum < 0 || sum < bestSum) {
        bestSum = sum;
        bestFilter = filter;
        best.swap(line);
      }
    }
    out.push_back(uint8_t(bestFilter));
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size) {
  constexpr uint32_t kBase = 65521;
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % kBase;
    b = (b + a) % kBase;
  }
  return b << 16 | a;
}

std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {0x78, 0x9C};  // deflate, 32 KiB window, default level
  BitWriter w{out};
  const std::vector<Token> tokens = Tokens(data, size);
  size_t from = 0;
  do {
    size_t to = std::min(tokens.size(), from + kBlockTokens);
    WriteBlock(w, std::vector<Token>(tokens.begin() + long(from), tokens.begin() + long(to)), to == tokens.size());
    from = to;
  } while (from < tokens.size());
  w.Flush();
  PutBigEndian(out, Adler32(data, size));
  return out;
}

std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian(header, uint32_t(width));
  PutBigEndian(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  Chunk(out, "IHDR", header);
  const std::vector<uint8_t> rows = FilteredRows(rgb, width, height);
  Chunk(out, "IDAT", ZlibCompress(rows.data(), rows.size()));
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace machine::png
