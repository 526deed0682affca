/*
 * Turns a finding of the directory check into a catalog key and the arguments for its
 * placeholders. FindingMessage sends findings about the whole directory to DirectoryMessage. For
 * an entry's finding, it builds entry labels from shown_name through kEntryLabel. It then takes
 * the key and the kind's own arguments from EntryMessage and appends them after the shared
 * {entry}, {number} and {name}.
 */
#include "catalog/findings.h"

#include <cstdint>

namespace pbx::catalog {

namespace {

std::string Number(int64_t n) { return std::to_string(n); }

std::pair<Msg, Args> DirectoryMessage(const DirectoryFinding& finding, const Directory& dir) {
  // Both directory kinds quote the first data offset, so it is formatted once.
  const std::string offset = Number(dir.first_data_offset);
  if (finding.kind == DirectoryFinding::kFirstOffsetInHeader)
    return {Msg::kFirstOffsetInHeader, {{"offset", offset}, {"header_end", Number(kDirectoryPos)}}};
  return {Msg::kRecordsPastData,
          {{"count", Number(dir.count())}, {"end", Number(dir.RecordsEnd())}, {"offset", offset}}};
}

// The message of an entry's finding, with the arguments of its own.
std::pair<Msg, Args> EntryMessage(const DirectoryFinding& finding, const Directory& dir,
                                  const std::string& other_label, const std::string& name) {
  const ArchiveEntry& e = dir.entries[finding.entry];
  switch (finding.kind) {
    case DirectoryFinding::kNegativeSize: return {Msg::kNegativeSize, {{"size", Number(e.Size)}}};
    case DirectoryFinding::kStartsBeforeFile:
      return {Msg::kStartsBeforeFile, {{"start", Number(e.Start)}}};
    case DirectoryFinding::kStartsInDirectory:
      return {Msg::kStartsInDirectory, {{"start", Number(e.Start)}}};
    case DirectoryFinding::kEndsPastFile:
      // The end is summed in int64_t; for example, Start 100 and Size 50 give {end} 150, which is
      // shown beside the file size.
      return {Msg::kEndsPastFile,
              {{"end", Number(int64_t{e.Start} + e.Size)}, {"size", Number(dir.file_size)}}};
    case DirectoryFinding::kOverlaps: return {Msg::kOverlaps, {{"other", other_label}}};
    case DirectoryFinding::kEmptyName: return {Msg::kEmptyName, {}};
    case DirectoryFinding::kNotPlainName: return {Msg::kNotPlainName, {}};
    case DirectoryFinding::kNameNotText: return {Msg::kNameNotText, {{"file", name}}};
    case DirectoryFinding::kSameNameAs:
      // finding.other is a zero-based index, shown one-based: other 0 gives {number} "1".
      return {Msg::kSameNameAsEntry, {{"number", Number(int64_t(*finding.other) + 1)}}};
    default: return {};
  }
}

}  // namespace

std::pair<Msg, Args> FindingMessage(const DirectoryFinding& finding, const Directory& dir,
                                    Language language,
                                    const std::function<std::string(size_t)>& shown_name) {
  if (finding.OfDirectory()) return DirectoryMessage(finding, dir);
  // Labels number entries from one: index 4 is shown as number 5.
  const auto label = [&](size_t i) {
    return Text(Msg::kEntryLabel, language,
                {{"number", Number(int64_t(i) + 1)}, {"name", shown_name(i)}});
  };
  const std::string name = shown_name(finding.entry);
  // The other entry's name is fetched only for overlaps, the one kind whose message names the
  // other entry by label.
  const std::string other =
      finding.kind == DirectoryFinding::kOverlaps ? label(*finding.other) : "";
  auto [key, own] = EntryMessage(finding, dir, other, name);
  Args args = {{"entry", label(finding.entry)}};
  // {number} of kSameNameAsEntry is the earlier entry's.
  if (finding.kind != DirectoryFinding::kSameNameAs)
    args.insert(args.end(), {{"number", Number(int64_t(finding.entry) + 1)}, {"name", name}});
  args.insert(args.end(), own.begin(), own.end());
  return {key, args};
}

}  // namespace pbx::catalog
