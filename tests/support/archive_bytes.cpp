/*
 * Builds archive bytes from strings. Header writes the magic and the first data offset, and Record
 * writes a padded name and an end offset. MakeArchive puts the header, the directory and the data
 * in that order, so each record's end offset counts from the start of the file. ArchiveBytes joins
 * the same pieces without checking them, so a test can give offsets that do not match the data.
 */
#include "tests/support/archive_bytes.h"

#include "archive/format/little_endian.h"
#include "archive/format/pbx_format.h"

namespace pbx::test {

std::string Int32LE(int32_t v) {
  unsigned char bytes[4];
  PutInt32LE(bytes, v);
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// The name is cut to kNameSize bytes before padding, so a name of exactly kNameSize bytes keeps no
// NUL after it.
std::string Record(const std::string& name, int32_t end_offset) {
  std::string field = name.substr(0, kNameSize);
  field.resize(kNameSize, '\0');
  return field + Int32LE(end_offset);
}

std::string Header(int32_t first_data_offset) {
  return std::string(kMagic, kMagicSize) + Int32LE(first_data_offset);
}

std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Data start just past the last record, so the first entry's data begin at this offset.
  const auto first = static_cast<int32_t>(kDirectoryPos + kRecordSize * entries.size());
  std::string dir, data;
  int32_t end = first;
  for (const auto& [name, bytes] : entries) {
    // End offsets add up: with data starting at F and entries of 100 and 10 bytes, the records say
    // F+100 and F+110.
    end += static_cast<int32_t>(bytes.size());
    dir += Record(name, end);
    data += bytes;
  }
  return Header(first) + dir + data;
}

std::string ArchiveBytes(int32_t first_data_offset,
                         const std::vector<std::pair<std::string, int32_t>>& records,
                         const std::string& tail) {
  std::string bytes = Header(first_data_offset);
  for (const auto& [name, end] : records) bytes += Record(name, end);
  return bytes + tail;
}

}  // namespace pbx::test
