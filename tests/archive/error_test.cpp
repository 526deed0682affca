// Errors: whose fault a failure is.
#include "archive/io/error.h"

#include <gtest/gtest.h>

namespace pbx {
namespace {

// The verdict depends on the operation as well as the cause: kTooManyEntries is the archive's
// fault while reading but not when the writer refuses. System errors, a directory opened as the
// archive and a changed source are not the archive's fault in these cases.
TEST(ErrorTest, TheArchiveIsAtFaultOnlyForWhatItHolds) {
  const struct {
    Error error;
    bool archive_fault;
  } cases[] = {
      {OwnError(Operation::kRead, "a", Cause::kNotArchive), true},
      {OwnError(Operation::kRead, "a", Cause::kDirectoryCut), true},
      {OwnError(Operation::kRead, "a", Cause::kTooManyEntries), true},
      {SystemError(Operation::kRead, "a", 5), false},
      {SystemError(Operation::kOpen, "a", 2), false},
      {OwnError(Operation::kOpen, "a", Cause::kIsDirectory), false},
      {OwnError(Operation::kRead, "a", Cause::kSourceChanged), false},
      // The writer's refusal of too many files.
      {OwnError(Operation::kWrite, "a", Cause::kTooManyEntries), false},
  };
  // Operation and cause are printed as numbers, so a failing row can be told from the others.
  for (const auto& c : cases)
    EXPECT_EQ(IsArchiveFault(c.error), c.archive_fault)
        << static_cast<int>(c.error.operation) << " " << static_cast<int>(c.error.cause);
}

}  // namespace
}  // namespace pbx
