// Writing PBX archives: the layout of pbx_format.h, the other way round.
// An entry's bytes come from a file, or are kept from an entry of an
// archive already there (an update).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/format/fill_bound.h"
#include "archive/names/names.h"
#include "archive/format/pbx_format.h"
#include "archive/format/pbx_reader.h"

namespace pbx {

// One entry of a new archive.
struct NewEntry {
  std::string source;  // the file's path; empty for a kept entry
  std::string name;    // the entry's name in code page 932
  int64_t size = 0;
  // A kept entry: the open archive it comes from, and its record there.
  ArchiveFile* kept_from = nullptr;
  ArchiveEntry kept = {};
};

// The entry that the file at path becomes, named after the path's last
// component; false with the reason when it cannot be one (it cannot be
// read, or its name does not fit an entry or would not be extracted).
bool PlanEntry(Disk& disk, const std::string& path, NewEntry* entry, Error* error,
               CodePage code_page = CodePage::k932);

// A file that cannot become an entry of a new archive: PlanEntry's reason,
// or else an earlier file of the same entry name.
struct PlanRefusal {
  size_t file = 0;          // its index in the paths
  Error error;              // PlanEntry's reason, if any
  size_t same_name_as = 0;  // without error: the earlier file's index
};

// Each file planned by PlanEntry, in order, into *entries (an empty entry
// for one refused); false when some are refused, each in *refusals, in
// the files' order. pbx create and update, and the web page's patch, all
// plan so.
bool PlanEntries(Disk& disk, const std::vector<std::string>& paths, CodePage code_page,
                 std::vector<NewEntry>* entries, std::vector<PlanRefusal>* refusals);

// Entry `entry` of the open `archive`, kept: the same name, and the bytes
// CopyEntry gives it (Size bytes, 0xFF for those the file lacks; none for
// a Size of zero or less, so that a negative size becomes an empty entry).
// The name is kept up to its first NUL, as every reader sees it.
NewEntry KeptEntry(ArchiveFile& archive, const ArchiveEntry& entry);

// The entries of an archive updated with files: in the directory's order,
// each entry named like one of the files holds that file instead (every
// such entry, when several share the name), the others are kept; then the
// files that no entry is named like, in their order, whose indices in
// `files` go into *added.
std::vector<NewEntry> PlanUpdate(ArchiveFile& archive, const Directory& dir,
                                 const std::vector<NewEntry>& files, std::vector<size_t>* added);

// An update as pbx update and the web page's patch plan it: the archive
// open (OpenArchive) with its directory, and the files planned into it
// (PlanEntries, then PlanUpdate).
struct ArchiveUpdate {
  std::unique_ptr<ArchiveFile> old;  // kept open for the entries it keeps
  Directory dir;
  std::vector<NewEntry> entries;  // the new archive's, in order
  std::vector<size_t> added;      // the files no entry is named like
};
// Why an update cannot be planned: the archive cannot be opened (open),
// or some files cannot become entries (files, each refusal in order).
struct UpdateRefusal {
  ArchiveOpenFailure open;
  std::vector<PlanRefusal> files;
};
// false with the refusal; where the files are refused, update->old and
// update->dir are there all the same. The files are read from disk.
bool PlanArchiveUpdate(Disk& disk, const std::string& archive,
                       const std::vector<std::string>& files, CodePage code_page,
                       ArchiveUpdate* update, UpdateRefusal* refusal);
// The same for an archive opened already, not read yet.
bool PlanArchiveUpdate(Disk& disk, std::unique_ptr<ArchiveFile> archive,
                       const std::vector<std::string>& files, CodePage code_page,
                       ArchiveUpdate* update, UpdateRefusal* refusal);

// Closes the old archive when the new one keeps none of its entries
// (WriteArchive closes it otherwise), so that the new archive can take its
// place; false with the reason.
bool ReleaseOldArchive(ArchiveUpdate& update, Error* error);

// Magic, FirstDataOffset and directory for the entries, in their order;
// nullopt when they are too many or their data would pass the 2 GiB that
// the signed 32-bit offsets reach.
std::optional<std::string> ArchiveHead(const std::vector<NewEntry>& entries);

// The first kept entry whose 0xFF bytes (those its archive lacks), with
// those of the kept entries before it, would pass max_fill, as an
// extraction bounds them: its index in entries and the bytes it lacks.
// nullopt when none does, or max_fill is kUnlimitedFill.
struct FillExcess {
  size_t entry = 0;
  int64_t missing = 0;
};
std::optional<FillExcess> FirstPastFillBound(const std::vector<NewEntry>& entries,
                                             int64_t max_fill);

// Writes the archive to a new file for `archive` (Disk::CreateReplacement)
// and puts it in place of `archive` only once complete; on any failure the
// new file goes and `archive` stays as it was, and error says why
// (failures of the new file are told under the archive's name).
// interrupted is asked between entries and between blocks of a large one, and once more before the
// new file takes the place of `archive`. An entry past max_fill (FirstPastFillBound) fails the
// whole archive before anything is written, with the cause kFillLimit. The archives that kept
// entries come from are closed at the end, success or not, before the new file takes their place or
// another's (Windows cannot replace an open file). written, when given, is told of each entry from
// a file as soon as its bytes are in the new file; a failure later still leaves `archive` as it
// was.
using EntryWritten = std::function<void(const NewEntry&)>;
bool WriteArchive(Disk& disk, const std::string& archive, const std::vector<NewEntry>& entries,
                  const std::function<bool()>& interrupted, Error* error,
                  const EntryWritten& written = nullptr, int64_t max_fill = kUnlimitedFill);

}  // namespace pbx
