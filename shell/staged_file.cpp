#include "shell/staged_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace shell {
namespace dos = machine::dos;

namespace {
constexpr size_t kBlockSize = 4096;
constexpr std::string_view kStagedExtension = ".$$$";
// The target's part of the name; with the rest (at most 1 + 8 + 1 + 20 + 1 + 20 +
// 4 bytes) the name stays under the 255 bytes a directory entry may have.
constexpr size_t kTargetPart = 190;
// Names that are taken already (by another shell of the same number long gone, or
// planted) are passed over; this many in a row means something is wrong.
constexpr int kNameAttempts = 100;

unsigned long g_serial = 0;

char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// FNV-1a over the name as DOS compares it, without regard to case.
uint32_t Check(std::string_view target) {
  uint32_t h = 2166136261u;
  for (char c : target) h = (h ^ uint8_t(Upper(c))) * 16777619u;
  return h;
}

// What every temporary name of this target starts with.
std::string Lead(std::string_view target) {
  char check[9];
  std::snprintf(check, sizeof check, "%08x", unsigned(Check(target)));
  return std::string(target.substr(0, kTargetPart)) + "." + check + "-";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// Removes this target's temporary files that a killed run left behind.
void RemoveStale(std::string_view target) {
  const std::string lead = Lead(target);
  std::vector<std::string> stale;
  dos::SearchRec rec;
  for (int e = dos::FindFirst("*.$$$", rec); e == 0; e = dos::FindNext(rec)) {
    const std::string& n = rec.name;
    if (n.size() < lead.size() || !SameNoCase(std::string_view(n).substr(0, lead.size()), lead) || !IsStagedName(n))
      continue;
    dos::FileInfo info = dos::GetInfo(n);
    if (info.kind == dos::FileInfo::kRegular && info.age_s >= kStaleStaged_s) stale.push_back(n);
  }
  dos::FindClose(rec);
  for (const std::string& n : stale) dos::Erase(n);
}

void WriteBuffer(StagedFile& staged) {
  if (staged.error == 0 && !staged.buffer.empty()) {
    staged.error = dos::Write(staged.file, staged.buffer.data(), staged.buffer.size());
  }
  staged.buffer.clear();
}

}  // namespace

std::string StagedName(std::string_view target, unsigned long program, unsigned long serial) {
  return Lead(target) + std::to_string(program) + "-" + std::to_string(serial) + std::string(kStagedExtension);
}

bool IsStagedName(std::string_view name) {
  if (name.size() <= kStagedExtension.size() || name.substr(name.size() - kStagedExtension.size()) != kStagedExtension)
    return false;
  std::string_view rest = name.substr(0, name.size() - kStagedExtension.size());
  // rest = TARGET "." CHECK "-" PROGRAM "-" SERIAL
  size_t dash2 = rest.rfind('-');
  if (dash2 == std::string_view::npos || !AllDigits(rest.substr(dash2 + 1))) return false;
  size_t dash1 = rest.rfind('-', dash2 == 0 ? 0 : dash2 - 1);
  if (dash1 == std::string_view::npos || dash1 < 9 || !AllDigits(rest.substr(dash1 + 1, dash2 - dash1 - 1)))
    return false;
  std::string_view check = rest.substr(dash1 - 8, 8);
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return rest[dash1 - 9] == '.' && std::all_of(check.begin(), check.end(), hex);
}

void StageFile(std::string_view target, StagedFile& staged, bool durable) {
  staged = StagedFile{};
  staged.target = std::string(target);
  staged.durable = durable;
  // A read-only file keeps its protection: renaming over it would bypass it.
  if (dos::IsReadOnly(target)) {
    staged.error = dos::kAccessDenied;
    return;
  }
  RemoveStale(target);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    staged.temporary = StagedName(target, dos::ProgramId(), ++g_serial);
    staged.error = dos::CreateNew(staged.temporary, staged.file);
    if (staged.error != dos::kFileExists) break;
  }
  staged.created = staged.error == 0;
  staged.buffer.reserve(kBlockSize);
}

void Put(StagedFile& staged, const void* data, size_t size) {
  if (staged.error != 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  staged.buffer.insert(staged.buffer.end(), p, p + size);
  if (staged.buffer.size() >= kBlockSize) WriteBuffer(staged);
}

void PutText(StagedFile& staged, std::string_view text) { Put(staged, text.data(), text.size()); }

void PutByte(StagedFile& staged, uint8_t byte) { Put(staged, &byte, 1); }

bool FinishStaging(StagedFile& staged) {
  if (!staged.created) return false;
  WriteBuffer(staged);
  if (staged.error == 0 && staged.durable) staged.error = dos::Commit(staged.file);
  if (staged.error == 0) staged.error = dos::TakeMode(staged.file, staged.target);
  int closed = dos::Close(staged.file);
  if (staged.error == 0) staged.error = closed;
  if (staged.error != 0) {
    DiscardStaged(staged);
    return false;
  }
  return true;
}

bool PutInPlace(StagedFile& staged) {
  if (!staged.created || staged.error != 0) return false;
  staged.error = dos::Rename(staged.temporary, staged.target);
  if (staged.error != 0) {
    DiscardStaged(staged);
    return false;
  }
  staged.created = false;  // it is the target now
  return true;
}

void DiscardStaged(StagedFile& staged) {
  if (staged.file.fd >= 0) dos::Close(staged.file);
  if (staged.created) dos::Erase(staged.temporary);
  staged.created = false;
  staged.buffer.clear();
}

}  // namespace shell
