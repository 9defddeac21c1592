// fontgen: turns a Linux console font (PSF 1 or 2, gzip-compressed, with a Unicode
// table) into a C++ table of 256 glyphs laid out in the PC character set, so that
// code 177 is the medium shade and code 219 the full block, as the adapter's ROM font
// had them.
//
//   fontgen FONT.psf.gz HEIGHT SYMBOL OUT.cpp
//
// The PC character set comes from the C library's IBM437 converter; only the
// graphic symbols that the PC showed for the control codes 1 to 31 and 127 are
// listed here, because a converter maps those codes to control characters.
#include <zlib.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "fontgen: %s\n", why.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadGzip(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (!f) Fail(std::string("cannot open ") + path);
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(f);
  if (n < 0) Fail(std::string("cannot read ") + path);
  return data;
}

struct Font {
  int height = 0;
  int width = 0;
  int bytesPerRow = 0;
  std::vector<std::vector<uint8_t>> glyphs;  // rows, each row bytesPerRow bytes
  std::map<uint32_t, int> glyphOf;           // Unicode code point -> glyph number
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

Font ParsePsf(const std::vector<uint8_t>& d) {
  Font font;
  size_t pos = 0;
  size_t count = 0;
  bool hasTable = false;
  bool utf8Table = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 1) ? 512 : 256;
    hasTable = (d[2] & 2) != 0;
    font.height = d[3];
    font.width = 8;
    font.bytesPerRow = 1;
    pos = 4;
  } else if (d.size() >= 32 && Le32(&d[0]) == 0x864ab572u) {
    uint32_t headerSize = Le32(&d[8]);
    hasTable = (Le32(&d[12]) & 1) != 0;
    utf8Table = true;
    count = Le32(&d[16]);
    font.height = static_cast<int>(Le32(&d[24]));
    font.width = static_cast<int>(Le32(&d[28]));
    font.bytesPerRow = (font.width + 7) / 8;
    pos = headerSize;
  } else {
    Fail("not a PSF font");
  }
  size_t glyphBytes = size_t(font.height) * font.bytesPerRow;
  if (pos + count * glyphBytes > d.size()) Fail("font data cut short");
  for (size_t i = 0; i < count; ++i) {
    font.glyphs.emplace_back(d.begin() + pos, d.begin() + pos + glyphBytes);
    pos += glyphBytes;
  }
  if (!hasTable) Fail("font has no Unicode table");
  for (size_t i = 0; i < count && pos < d.size(); ++i) {
    bool inSequence = false;
    if (!utf8Table) {
      while (pos + 1 < d.size()) {
        uint32_t c = d[pos] | d[pos + 1] << 8;
        pos += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          inSequence = true;
          continue;
        }
        if (!inSequence) font.glyphOf.emplace(c, int(i));
      }
    } else {
      while (pos < d.size()) {
        uint8_t b = d[pos];
        if (b == 0xFF) {
          ++pos;
          break;
        }
        if (b == 0xFE) {
          ++pos;
          inSequence = true;
          continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        ++pos;
        for (int k = 0; k < extra && pos < d.size(); ++k) c = c << 6 | (d[pos++] & 0x3F);
        if (!inSequence) font.glyphOf.emplace(c, int(i));
      }
    }
  }
  return font;
}

// What the PC showed for the control codes: the converter only knows them as controls.
constexpr uint32_t kControlSymbols[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                          0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                          0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                          0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

uint32_t PcCodeToUnicode(int code) {
  if (code < 32) return kControlSymbols[code];
  if (code == 127) return 0x2302;
  iconv_t cd = iconv_open("UCS-4LE", "IBM437");
  if (cd == iconv_t(-1)) Fail("the C library has no IBM437 converter");
  char in = char(code);
  uint8_t out[4] = {};
  char* inp = &in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = 4;
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return 0xFFFD;
  return Le32(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: fontgen FONT.psf.gz HEIGHT SYMBOL OUT.cpp");
  Font font = ParsePsf(ReadGzip(argv[1]));
  int height = std::atoi(argv[2]);
  if (font.height != height || font.width != 8) Fail("font is not 8 x " + std::string(argv[2]));
  FILE* out = std::fopen(argv[4], "w");
  if (!out) Fail(std::string("cannot write ") + argv[4]);
  std::fprintf(out, "// Generated by tools/fontgen from %s; do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"machine/fonts.h\"\n\nnamespace machine::fonts {\n\n");
  std::fprintf(out, "const uint8_t %s[256][%d] = {\n", argv[3], height);
  int missing = 0;
  for (int code = 0; code < 256; ++code) {
    uint32_t u = PcCodeToUnicode(code);
    const std::vector<uint8_t>* glyph = nullptr;
    if (code != 0) {
      auto it = font.glyphOf.find(u);
      if (it == font.glyphOf.end()) {
        ++missing;
        it = font.glyphOf.find(0xFFFD);
        if (it == font.glyphOf.end()) it = font.glyphOf.find('?');
      }
      if (it != font.glyphOf.end()) glyph = &font.glyphs[size_t(it->second)];
    }
    std::fprintf(out, "    {");
    for (int row = 0; row < height; ++row) {
      std::fprintf(out, "%s0x%02X", row ? ", " : "", glyph ? (*glyph)[size_t(row)] : 0);
    }
    std::fprintf(out, "},  // %d U+%04X\n", code, u);
  }
  std::fprintf(out, "};\n\n}  // namespace machine::fonts\n");
  std::fclose(out);
  std::fprintf(stderr, "fontgen: %s: %d PC codes without a glyph of their own\n", argv[3], missing);
  return 0;
}
