#include "archive/io/read_ahead.h"

#include <cstring>

namespace pbx {

ReadAheadFile::ReadAheadFile(ArchiveFile& archive)
    : ArchiveFile(archive.path()), archive_(archive) {}

int64_t ReadAheadFile::ReadAt(void* data, size_t n, int64_t offset) {
  if (Failed()) return -1;
  if (static_cast<int64_t>(n) <= kSmallRange && (Holds(offset, n) || Fill(offset, n))) {
    std::memcpy(data, block_.get() + (offset - block_offset_), n);
    return static_cast<int64_t>(n);
  }
  // A large range, the end of the file, or a failure: the archive's own
  // read tells which.
  const int64_t got = archive_.ReadAt(data, n, offset);
  if (got < 0) Fail(archive_.error());
  return got;
}

CopyResult ReadAheadFile::SystemCopy(OutputFile& out, int64_t offset, int64_t size) {
  if (Failed()) return {};
  if (size <= kSmallRange) {
    // Written straight from the block, with no copy in between. A range
    // the block cannot hold (the end of the file, a failure) goes through
    // ReadAt, which tells why.
    const auto n = static_cast<size_t>(size);
    if (!Holds(offset, n) && !Fill(offset, n)) return {};
    if (!out.Write(block_.get() + (offset - block_offset_), n))
      return {CopyResult::kWriteFailed, 0};
    return {CopyResult::kOk, size};
  }
  const CopyResult result = archive_.SystemCopy(out, offset, size);
  if (result.status == CopyResult::kReadFailed) Fail(archive_.error());
  return result;
}

bool ReadAheadFile::Holds(int64_t offset, size_t n) const {
  return block_ && offset >= block_offset_ &&
         offset + static_cast<int64_t>(n) <= block_offset_ + block_length_;
}

bool ReadAheadFile::Fill(int64_t offset, size_t n) {
  if (!block_) block_.reset(new char[kBlockSize]);
  block_length_ = 0;
  block_offset_ = offset;
  const int64_t got = archive_.Prefetch(block_.get(), kBlockSize, offset);
  if (got < 0) return false;
  block_length_ = got;
  return Holds(offset, n);
}

}  // namespace pbx
