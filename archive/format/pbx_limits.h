// The limits of the format and of an extraction that messages quote. Plain
// numbers with no other dependency, so that the message catalog formats
// them into its texts from here rather than repeating them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pbx {

// The bytes of a name in a directory record.
inline constexpr size_t kNameSize = 12;
// The run's table has 8192 records; the last holds only the end of the last
// entry, so an archive can have at most 8191 entries.
inline constexpr size_t kTableSize = 8192;
inline constexpr int32_t kMaxEntries = static_cast<int32_t>(kTableSize) - 1;
// The longest output path of an entry, as paths.h counts lengths: bytes on
// POSIX, UTF-16 units on Windows.
inline constexpr size_t kMaxEntryPath = 255;

}  // namespace pbx
