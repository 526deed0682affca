/*
 * Turns a read Directory into findings, each a kind plus one or two entry indices, with no wording
 * attached. CheckDirectory runs the layout, overlap and name checks in that order, all appending
 * to one vector, so findings come out grouped by check and, within a check, in directory order.
 * FindDirectoryDamage repeats only the first-offset and negative-size tests. Concerns then filters
 * any finding against a mask of chosen entries.
 */
#include "archive/format/directory_findings.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "archive/extract/paths.h"

namespace pbx {

namespace {

using Findings = std::vector<DirectoryFinding>;

DirectoryFinding Of(DirectoryFinding::Kind kind, size_t entry = 0,
                    std::optional<size_t> other = std::nullopt) {
  return {kind, entry, other};
}

// Summed in 64 bits so that two 32-bit fields cannot overflow: Start 2147483647 plus Size 16 stays
// exact.
int64_t EndOf(const ArchiveEntry& e) { return int64_t{e.Start} + e.Size; }

bool FirstOffsetInHeader(const Directory& dir) {
  return dir.first_data_offset < int64_t{kDirectoryPos};
}

void CheckFirstDataOffset(const Directory& dir, Findings* out) {
  // The two directory findings exclude each other. Offset 40 gives (40 - 8) / 16 = 2 records,
  // which end at 16 + 32 = 48, past 40, so kRecordsPastData.
  if (FirstOffsetInHeader(dir))
    out->push_back(Of(DirectoryFinding::kFirstOffsetInHeader));
  else if (dir.RecordsEnd() > dir.first_data_offset)
    out->push_back(Of(DirectoryFinding::kRecordsPastData));
}

void CheckLayout(const Directory& dir, Findings* out) {
  CheckFirstDataOffset(dir, out);
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    // A negative size gets no other layout finding, and a zero size has no bytes to misplace, so
    // neither reaches the checks below.
    if (e.Size < 0) {
      out->push_back(Of(DirectoryFinding::kNegativeSize, i));
      continue;
    }
    if (e.Size == 0) continue;
    if (e.Start < 0)
      out->push_back(Of(DirectoryFinding::kStartsBeforeFile, i));
    else if (e.Start < dir.RecordsEnd())
      out->push_back(Of(DirectoryFinding::kStartsInDirectory, i));
    // A negative Start is already wholly 0xFF, so only entries starting inside the file can end
    // past it.
    if (e.Start >= 0 && ExtentOf(e, dir.file_size).missing > 0)
      out->push_back(Of(DirectoryFinding::kEndsPastFile, i));
  }
}

// Each entry is compared with the one reaching furthest among those that
// start before it, so n entries give at most n - 1 findings.
void CheckOverlaps(const Directory& dir, Findings* out) {
  std::vector<size_t> order;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    // Only entries with bytes can overlap; stable_sort keeps directory order among equal starts.
    if (dir.entries[i].Size > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return dir.entries[a].Start < dir.entries[b].Start; });
  const ArchiveEntry* reach = nullptr;
  size_t reach_index = 0;
  for (size_t i : order) {
    const ArchiveEntry& e = dir.entries[i];
    // With A at [0,100) reaching furthest and B starting at 50, one kOverlaps finding is pushed,
    // with the smaller index first.
    if (reach && e.Start < EndOf(*reach))
      out->push_back(
          Of(DirectoryFinding::kOverlaps, std::min(i, reach_index), std::max(i, reach_index)));
    if (!reach || EndOf(e) > EndOf(*reach)) {
      reach = &e;
      reach_index = i;
    }
  }
}

void CheckNames(const Directory& dir, CodePage code_page, Findings* out) {
  std::map<std::string, size_t> first_use;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    if (e.Name.empty())
      out->push_back(Of(DirectoryFinding::kEmptyName, i));
    else if (!IsSafeEntryName(e.Name, kNativePathStyle, code_page))
      out->push_back(Of(DirectoryFinding::kNotPlainName, i));
    else if (!IsNameText(e.Name, code_page))
      out->push_back(Of(DirectoryFinding::kNameNotText, i));
    // Every name is recorded, empty or unsafe ones too, so a repeat always points at the first
    // entry that used it.
    auto [it, inserted] = first_use.emplace(e.Name, i);
    if (!inserted) out->push_back(Of(DirectoryFinding::kSameNameAs, i, it->second));
  }
}

}  // namespace

bool DirectoryFinding::Concerns(const std::vector<bool>& chosen) const {
  if (OfDirectory()) return true;
  // chosen must have a slot for entry and other; directory findings concern any choice.
  return chosen[entry] || (other && chosen[*other]);
}

std::vector<DirectoryFinding> CheckDirectory(const Directory& dir, CodePage code_page) {
  Findings findings;
  CheckLayout(dir, &findings);
  CheckOverlaps(dir, &findings);
  CheckNames(dir, code_page, &findings);
  return findings;
}

std::vector<DirectoryFinding> FindDirectoryDamage(const Directory& dir) {
  Findings findings;
  if (FirstOffsetInHeader(dir)) findings.push_back(Of(DirectoryFinding::kFirstOffsetInHeader));
  for (size_t i = 0; i < dir.entries.size(); ++i)
    if (dir.entries[i].Size < 0) findings.push_back(Of(DirectoryFinding::kNegativeSize, i));
  return findings;
}

}  // namespace pbx
