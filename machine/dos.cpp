/*
 * Supplies DOS wildcard matching, buffered text reading and a fault list that makes chosen
 * operations fail or wait. PeekChar refills the buffer through Fill when it runs dry, and GetChar
 * consumes what PeekChar shows. A read error looks like the end of the file to both, so a caller
 * learns of it only from IoResult. The fault list is shared by the whole process and is read from
 * the environment at the first query unless SetFaults came earlier.
 */
#include "machine/dos.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "machine/dos_host.h"

namespace machine::dos {
namespace {

// ---- Fault injection: the n-th operation of a kind fails with a given error. ----

struct Fault {
  std::string op;
  long nth = 0;
  int error = 0;
  std::string holdPipe;  // instead of failing, wait for this pipe's writer to come and go
  bool stop = false;     // a program run stops itself before its exec
};

struct FaultTable {
  bool loaded = false;
  std::vector<Fault> faults;
  std::map<std::string, long> counts;
};
FaultTable g_faults;

void LoadFaults(std::string_view list) {
  // A new list also clears the counts, so numbering starts again at 1, and it invalidates pointers
  // that FaultsNow gave out.
  g_faults = FaultTable{};
  g_faults.loaded = true;
  size_t start = 0;
  std::string s(list);
  while (start < s.size()) {
    size_t end = s.find(',', start);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(start, end - start);
    size_t c1 = item.find(':');
    // "read:3:100" gives op "read", nth 3 and error 100; an item without a second colon is
    // skipped.
    size_t c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
    if (c2 != std::string::npos) {
      Fault f;
      f.op = item.substr(0, c1);
      f.nth = std::atol(item.substr(c1 + 1, c2 - c1 - 1).c_str());
      std::string what = item.substr(c2 + 1);
      if (what.rfind("hold=", 0) == 0) {
        f.holdPipe = what.substr(5);
      } else if (what == "stop") {
        f.stop = f.op == "exec";
      } else {
        f.error = std::atoi(what.c_str());
      }
      if (f.nth > 0 && (f.error > 0 || !f.holdPipe.empty() || f.stop)) g_faults.faults.push_back(f);
    }
    start = end + 1;
  }
}

// The faults of the n-th operation of this kind, n counted here.
std::vector<const Fault*> FaultsNow(const char* op) {
  if (!g_faults.loaded) {
    const char* env = std::getenv("QUORVELIXAN_FAULTS");
    LoadFaults(env ? env : "");
  }
  std::vector<const Fault*> now;
  if (g_faults.faults.empty()) return now;
  // Each call counts as one operation, so ask exactly once per operation or later faults hit the
  // wrong one.
  long n = ++g_faults.counts[op];
  for (const Fault& f : g_faults.faults)
    if (f.op == op && f.nth == n) now.push_back(&f);
  return now;
}

// ---- Pattern matching ----

bool MatchPart(std::string_view text, std::string_view pattern) {
  size_t i = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    char pc = pattern[p];
    // Whatever follows the star in this part is ignored: "A*B" also matches "AXC".
    if (pc == '*') return true;
    if (i == text.size()) {
      // A "?" matches nothing only where the rest of the part is made of wildcards.
      if (pc != '?') return false;
      continue;
    }
    if (pc != '?' && !EqualNoCase(pc, text[i])) return false;
    ++i;
  }
  return i == text.size();
}

// "A.B.C" splits into "A.B" and "C". Without a dot the extension is empty, so "*" matches only
// names with no extension, while "*.*" matches those too.
void SplitName(std::string_view s, std::string_view& base, std::string_view& ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

// The error to report for this operation instead of doing it, or 0.
int InjectedFault(const char* op) {
  // List order matters: a hold followed by an error for the same operation waits and then fails,
  // but an error listed first returns without waiting.
  for (const Fault* fault : FaultsNow(op)) {
    if (fault->holdPipe.empty()) return fault->error;
    HoldUntilClosed(fault->holdPipe);
  }
  return 0;
}

bool EqualNoCase(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::string_view nb, ne, pb, pe;
  SplitName(name, nb, ne);
  SplitName(pattern, pb, pe);
  return MatchPart(nb, pb) && MatchPart(ne, pe);
}

bool IsPlainName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

int OpenText(std::string_view name, TextFile& text) {
  text.pos = text.end = 0;
  text.eof = false;
  text.error = 0;
  text.taken = 0;
  text.limit = UINT64_MAX;
  text.cut = false;
  return OpenRead(name, text.file);
}

void LimitText(TextFile& text, uint64_t bytes) {
  // The limit counts from the start of the file: with 100 bytes taken, 50 more give 150. A sum
  // that would overflow means no limit.
  text.limit = bytes > UINT64_MAX - text.taken ? UINT64_MAX : text.taken + bytes;
}

namespace {
// Overwrites the buffer, so call it only when every byte has been consumed.
bool Fill(TextFile& t) {
  if (t.eof) return false;
  size_t got = 0;
  int e = Read(t.file, t.buffer, sizeof t.buffer, got);
  if (e != 0) {
    if (!t.error) t.error = e;
    // A failed read is not retried, even after IoResult has cleared the error.
    t.eof = true;
    return false;
  }
  t.pos = 0;
  t.end = got;
  if (got == 0) t.eof = true;
  return got > 0;
}
}  // namespace

int PeekChar(TextFile& text) {
  if (text.taken >= text.limit) {
    // Looks for one more byte, reading the file if need be, to tell a real end from a cut; that
    // byte is not consumed.
    if (text.pos < text.end || Fill(text)) text.cut = true;
    return -1;
  }
  if (text.pos == text.end && !Fill(text)) return -1;
  return text.buffer[text.pos];
}

int GetChar(TextFile& text) {
  int c = PeekChar(text);
  if (c >= 0) {
    ++text.pos;
    ++text.taken;
  }
  return c;
}

void CloseText(TextFile& text) {
  if (text.file.fd >= 0) Close(text.file);
}

int IoResult(TextFile& text) {
  int e = text.error;
  text.error = 0;
  return e;
}

void SetFaults(std::string_view list) { LoadFaults(list); }

bool StopBeforeExec() {
  for (const Fault* f : FaultsNow("exec"))
    if (f->stop) return true;
  return false;
}

}  // namespace machine::dos
