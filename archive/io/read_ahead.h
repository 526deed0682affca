// Reads of an archive's small entries, served from one block read ahead.
// Game archives hold thousands of entries of a few KiB back to back: one
// read of a block brings in dozens of them, where a read (or a kernel
// copy) per entry would cost a system call each. Large ranges still go
// the archive's own way, copied by the system where it can. A failure of
// the read ahead is not the entry's: the entry's own read then tells
// whether its bytes can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/io/disk.h"

namespace pbx {

class ReadAheadFile : public ArchiveFile {
 public:
  // Reads through `archive`, which must outlive this.
  explicit ReadAheadFile(ArchiveFile& archive);

  int64_t ReadAt(void* data, size_t n, int64_t offset) override;
  int64_t Size() const override { return archive_.Size(); }
  // Closing is the archive's owner's business.
  bool Close() override { return true; }
  CopyResult SystemCopy(OutputFile& out, int64_t offset, int64_t size) override;

  // Ranges up to kSmallRange are read from the block.
  static constexpr int64_t kSmallRange = 32 << 10;
  static constexpr int64_t kBlockSize = 128 << 10;

 private:
  bool Holds(int64_t offset, size_t n) const;
  // Reads the block from offset; true when it holds the n bytes there.
  bool Fill(int64_t offset, size_t n);

  ArchiveFile& archive_;
  std::unique_ptr<char[]> block_;
  int64_t block_offset_ = 0;
  int64_t block_length_ = 0;
};

}  // namespace pbx
