// Archive bytes for tests, well-formed or as hostile as a test wants them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pbx::test {

std::string Int32LE(int32_t v);
// A 16-byte directory record: the name NUL-padded (or cut) to 12 bytes,
// then the end offset.
std::string Record(const std::string& name, int32_t end_offset);
// The magic followed by FirstDataOffset.
std::string Header(int32_t first_data_offset);
// A well-formed archive of (name, data) pairs.
std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// Header, the records (name, end offset) as given, then tail: data, or
// whatever the test wants there.
std::string ArchiveBytes(int32_t first_data_offset,
                         const std::vector<std::pair<std::string, int32_t>>& records,
                         const std::string& tail);

}  // namespace pbx::test
