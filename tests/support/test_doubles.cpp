/*
 * Prefetch copies up to n bytes, cut at the archive's end and at fail_at; ReadAt reuses it and
 * keeps a negative result as a read failure.
 */
#include "tests/support/test_doubles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pbx::test {

int64_t MemoryArchive::ReadAt(void* data, size_t n, int64_t offset) {
  if (Failed()) return -1;
  const int64_t got = Prefetch(data, n, offset);
  // This undoes Prefetch's count, so prefetches counts only direct Prefetch calls.
  --prefetches;
  if (got < 0) Fail(SystemError(Operation::kRead, path(), EIO));
  return got;
}

int64_t MemoryArchive::Prefetch(void* data, size_t n, int64_t offset) {
  ++prefetches;
  if (fail_at_ >= 0 && offset >= fail_at_) return -1;
  int64_t end = std::min<int64_t>(Size(), offset + static_cast<int64_t>(n));
  if (fail_at_ >= 0) end = std::min(end, fail_at_);
  if (end <= offset) return 0;
  std::memcpy(data, bytes_.data() + offset, static_cast<size_t>(end - offset));
  return end - offset;
}

}  // namespace pbx::test
