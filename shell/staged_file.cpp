#include "shell/staged_file.h"

namespace shell {
namespace dos = machine::dos;

namespace {
constexpr size_t kBlockSize = 4096;

void WriteBuffer(StagedFile& staged) {
  if (staged.error == 0 && !staged.buffer.empty()) {
    staged.error = dos::Write(staged.file, staged.buffer.data(), staged.buffer.size());
  }
  staged.buffer.clear();
}
std::string TemporaryName(std::string_view target) { return std::string(target) + ".$$$"; }

}  // namespace

void StageFile(std::string_view target, StagedFile& staged) {
  staged = StagedFile{};
  staged.target = std::string(target);
  staged.temporary = TemporaryName(target);
  // A read-only file keeps its protection: renaming over it would bypass it.
  if (dos::IsReadOnly(target)) {
    staged.error = dos::kAccessDenied;
    return;
  }
  staged.error = dos::Create(staged.temporary, staged.file);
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
  if (staged.error == 0) staged.error = dos::Commit(staged.file);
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
