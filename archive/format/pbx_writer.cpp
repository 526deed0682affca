#include "archive/format/pbx_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "archive/format/little_endian.h"
#include "archive/names/names.h"
#include "archive/extract/paths.h"

namespace pbx {

namespace {

std::optional<Cause> NameProblem(const std::string& path, CodePage code_page, std::string* name) {
  if (!Utf8ToName(LastComponent(path), code_page, name)) return Cause::kNotInCodePage;
  if (name->size() > kNameSize) return Cause::kNameTooLong;
  return UnsafeNameCause(*name, kNativePathStyle, code_page);
}

}  // namespace

bool PlanEntry(Disk& disk, const std::string& path, NewEntry* entry, Error* error,
               CodePage code_page) {
  int64_t size = 0;
  if (!disk.FileSize(path, &size, error)) return false;
  std::string name;
  if (const std::optional<Cause> problem = NameProblem(path, code_page, &name)) {
    *error = OwnError(Operation::kName, path, *problem);
    return false;
  }
  *entry = {path, name, size};
  return true;
}

bool PlanEntries(Disk& disk, const std::vector<std::string>& paths, CodePage code_page,
                 std::vector<NewEntry>* entries, std::vector<PlanRefusal>* refusals) {
  std::map<std::string, size_t> first_of_name;
  for (size_t i = 0; i < paths.size(); ++i) {
    NewEntry entry;
    Error error;
    if (!PlanEntry(disk, paths[i], &entry, &error, code_page))
      refusals->push_back({i, std::move(error), 0});
    else if (auto [it, inserted] = first_of_name.emplace(entry.name, i); !inserted)
      refusals->push_back({i, {}, it->second});
    entries->push_back(std::move(entry));
  }
  return refusals->empty();
}

NewEntry KeptEntry(ArchiveFile& archive, const ArchiveEntry& entry) {
  NewEntry kept;
  kept.name = entry.Name;
  kept.size = std::max<int64_t>(entry.Size, 0);
  kept.kept_from = &archive;
  kept.kept = entry;
  return kept;
}

std::vector<NewEntry> PlanUpdate(ArchiveFile& archive, const Directory& dir,
                                 const std::vector<NewEntry>& files, std::vector<size_t>* added) {
  std::map<std::string, size_t> by_name;
  for (size_t i = 0; i < files.size(); ++i) by_name.emplace(files[i].name, i);
  std::vector<bool> used(files.size());
  std::vector<NewEntry> entries;
  for (const ArchiveEntry& old : dir.entries) {
    const auto it = by_name.find(old.Name);
    if (it == by_name.end()) {
      entries.push_back(KeptEntry(archive, old));
      continue;
    }
    entries.push_back(files[it->second]);
    used[it->second] = true;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (used[i]) continue;
    entries.push_back(files[i]);
    added->push_back(i);
  }
  return entries;
}

namespace {

// The files planned into the open archive of update.
bool PlanFilesInto(Disk& disk, const std::vector<std::string>& files, CodePage code_page,
                   ArchiveUpdate* update, UpdateRefusal* refusal) {
  std::vector<NewEntry> planned;
  if (!PlanEntries(disk, files, code_page, &planned, &refusal->files)) return false;
  update->entries = PlanUpdate(*update->old, update->dir, planned, &update->added);
  return true;
}

}  // namespace

bool PlanArchiveUpdate(Disk& disk, const std::string& archive,
                       const std::vector<std::string>& files, CodePage code_page,
                       ArchiveUpdate* update, UpdateRefusal* refusal) {
  update->old = OpenArchive(disk, archive, &update->dir, &refusal->open);
  return update->old && PlanFilesInto(disk, files, code_page, update, refusal);
}

bool PlanArchiveUpdate(Disk& disk, std::unique_ptr<ArchiveFile> archive,
                       const std::vector<std::string>& files, CodePage code_page,
                       ArchiveUpdate* update, UpdateRefusal* refusal) {
  if (!ReadArchiveHead(*archive, &update->dir, &refusal->open)) return false;
  update->old = std::move(archive);
  return PlanFilesInto(disk, files, code_page, update, refusal);
}

bool ReleaseOldArchive(ArchiveUpdate& update, Error* error) {
  const bool keeps = std::any_of(update.entries.begin(), update.entries.end(),
                                 [](const NewEntry& e) { return e.kept_from; });
  if (keeps || update.old->Close()) return true;
  *error = update.old->error();
  return false;
}

std::optional<std::string> ArchiveHead(const std::vector<NewEntry>& entries) {
  if (entries.size() > static_cast<size_t>(kMaxEntries)) return std::nullopt;
  int64_t offset = kDirectoryPos + kRecordSize * entries.size();
  std::string head(static_cast<size_t>(offset), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(head.data());
  std::memcpy(bytes, kMagic, kMagicSize);
  PutInt32LE(bytes + kFirstDataOffsetPos, static_cast<int32_t>(offset));
  unsigned char* record = bytes + kDirectoryPos;
  for (const NewEntry& e : entries) {
    offset += e.size;
    if (offset > INT32_MAX) return std::nullopt;
    std::memcpy(record, e.name.data(), std::min(e.name.size(), kNameSize));
    PutInt32LE(record + kNameSize, static_cast<int32_t>(offset));
    record += kRecordSize;
  }
  return head;
}

std::optional<FillExcess> FirstPastFillBound(const std::vector<NewEntry>& entries,
                                             int64_t max_fill) {
  if (max_fill == kUnlimitedFill) return std::nullopt;
  int64_t filled = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const NewEntry& e = entries[i];
    if (!e.kept_from) continue;
    const int64_t missing = ExtentOf(e.kept, e.kept_from->Size()).missing;
    if (missing == 0) continue;
    if (filled + missing > max_fill) return FillExcess{i, missing};
    filled += missing;
  }
  return std::nullopt;
}

namespace {

// Between two questions to interrupted: a long copy ends soon after
// Ctrl-C, and each block still goes the system's fast way.
constexpr int64_t kCopyBlock = int64_t{64} << 20;
// Small entries are read into one buffer of this size and written with
// it, a write for hundreds of them; larger ones go the system's way.
constexpr size_t kGatherSize = size_t{1} << 20;
constexpr int64_t kSmallEntry = 64 * 1024;
static_assert(kDirectoryPos + kRecordSize * kTableSize <= kGatherSize, "a head fits the buffer");

// Kept entries that lie back to back in their archive, each with all its
// bytes there, are one range: one copy, however many entries.
bool Continues(const NewEntry& run, int64_t run_end, const NewEntry& next) {
  return next.kept_from == run.kept_from && next.kept.Start == run_end &&
         ExtentOf(next.kept, next.kept_from->Size()).missing == 0;
}

// Writes the head and the entries' bytes into out. Failures of out are
// told under the archive's name, the one the user knows; those of a
// source under its own.
class ArchiveFiller {
 public:
  ArchiveFiller(Disk& disk, OutputFile& out, const std::string& archive,
                const std::function<bool()>& interrupted, const EntryWritten& written, Error* error)
      : disk_(disk),
        out_(out),
        archive_(archive),
        interrupted_(interrupted),
        written_(written),
        error_(error) {}

  // sync: the bytes go to the disk before the new file may take the
  // place of an old one, so that a crash leaves the old archive or the
  // new one, never a new name with bytes missing.
  bool Fill(const std::string& head, const std::vector<NewEntry>& entries, bool sync) {
    if (!Gather(head)) return false;
    for (size_t i = 0; i < entries.size();) {
      if (interrupted_()) return Interrupted();
      if (!Entry(entries, &i)) return false;
    }
    if (!Flush()) return false;
    return !sync || out_.Sync() || FailOutput();
  }

 private:
  // The entry at *i, or a range of kept ones from there; moves *i past them.
  bool Entry(const std::vector<NewEntry>& entries, size_t* i) {
    const NewEntry& e = entries[*i];
    if (e.kept_from) return CopyKept(entries, i);
    ++*i;
    if (!CopyFile(e)) return false;
    if (written_) written_(e);
    return true;
  }

  // Room for n more bytes in the buffer, after writing what it holds when
  // they would not fit.
  char* Room(size_t n) {
    if (gathered_ + n > kGatherSize && !Flush()) return nullptr;
    return buffer_.get() + gathered_;
  }

  bool Gather(const std::string& bytes) {
    char* room = Room(bytes.size());
    if (!room) return false;
    std::memcpy(room, bytes.data(), bytes.size());
    gathered_ += bytes.size();
    return true;
  }

  bool Flush() {
    if (gathered_ == 0) return true;
    const bool ok = out_.Write(buffer_.get(), gathered_);
    gathered_ = 0;
    return ok || FailOutput();
  }

  bool CopyFile(const NewEntry& e) {
    const std::unique_ptr<ArchiveFile> source = disk_.OpenInput(e.source, error_);
    if (!source) return false;
    const bool copied =
        e.size <= kSmallEntry ? ReadSmall(*source, e.size) : CopyBlocks(*source, 0, e.size);
    const bool closed = source->Close();
    if (copied && !closed) *error_ = source->error();
    return copied && closed;
  }

  // A small file's bytes, read straight into the buffer.
  bool ReadSmall(ArchiveFile& in, int64_t size) {
    const auto n = static_cast<size_t>(size);
    char* room = Room(n);
    if (!room) return false;
    const size_t got = in.Read(room, n);
    if (in.Failed()) return Fail(in.error());
    if (got < n) return Fail(OwnError(Operation::kRead, in.path(), Cause::kSourceChanged));
    gathered_ += n;
    return true;
  }

  // The kept entry at *i, and those after it that continue its range.
  bool CopyKept(const std::vector<NewEntry>& entries, size_t* i) {
    const NewEntry& first = entries[*i];
    ArchiveFile& archive = *first.kept_from;
    const EntryExtent extent = ExtentOf(first.kept, archive.Size());
    int64_t end = first.kept.Start + extent.stored;
    for (++*i; extent.missing == 0 && *i < entries.size() && Continues(first, end, entries[*i]);
         ++*i)
      end += entries[*i].size;
    if (first.kept.Start >= 0 && !CopyBlocks(archive, first.kept.Start, end - first.kept.Start))
      return false;
    return WriteMissing(archive, extent.missing);
  }

  // n bytes of what the reader gives for bytes an archive lacks: those of
  // an entry that starts before the file does.
  bool WriteMissing(ArchiveFile& archive, int64_t n) {
    if (n > 0 && !Flush()) return false;
    for (int64_t done = 0; done < n; done += kCopyBlock) {
      if (interrupted_()) return Interrupted();
      const auto block = static_cast<int32_t>(std::min(n - done, kCopyBlock));
      if (CopyEntry(archive, {"", -1, block}, out_).status != CopyResult::kOk) return FailOutput();
    }
    return true;
  }

  // size bytes from offset of in, the system's way, block by block.
  bool CopyBlocks(ArchiveFile& in, int64_t offset, int64_t size) {
    if (size > 0 && !Flush()) return false;
    for (int64_t done = 0; done < size;) {
      if (interrupted_()) return Interrupted();
      const int64_t block = std::min(size - done, kCopyBlock);
      const CopyResult copy = CopyRange(in, offset + done, block, out_);
      if (copy.status == CopyResult::kWriteFailed) return FailOutput();
      if (copy.status == CopyResult::kReadFailed) return Fail(in.error());
      if (copy.copied < block)
        return Fail(OwnError(Operation::kRead, in.path(), Cause::kSourceChanged));
      done += block;
    }
    return true;
  }

  bool Interrupted() { return FailOutput(OwnError(Operation::kWrite, "", Cause::kInterrupted)); }
  bool FailOutput() { return FailOutput(out_.error()); }
  bool FailOutput(Error reason) {
    reason.path = archive_;
    return Fail(std::move(reason));
  }
  bool Fail(Error reason) {
    *error_ = std::move(reason);
    return false;
  }

  Disk& disk_;
  OutputFile& out_;
  const std::string& archive_;
  const std::function<bool()>& interrupted_;
  const EntryWritten& written_;
  Error* error_;
  const std::unique_ptr<char[]> buffer_{new char[kGatherSize]};
  size_t gathered_ = 0;  // bytes in buffer_
};

// Closes the archives that kept entries come from; false with the reason
// when closing one reported an error.
bool CloseKeptArchives(const std::vector<NewEntry>& entries, Error* error) {
  std::vector<ArchiveFile*> archives;
  for (const NewEntry& e : entries)
    if (e.kept_from && std::find(archives.begin(), archives.end(), e.kept_from) == archives.end())
      archives.push_back(e.kept_from);
  bool ok = true;
  for (ArchiveFile* archive : archives) {
    if (!archive->Close() && ok) {
      *error = archive->error();
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool WriteArchive(Disk& disk, const std::string& archive, const std::vector<NewEntry>& entries,
                  const std::function<bool()>& interrupted, Error* error,
                  const EntryWritten& written, int64_t max_fill) {
  const std::optional<std::string> head = ArchiveHead(entries);
  const bool overfilled = FirstPastFillBound(entries, max_fill).has_value();
  if (!head || overfilled) {
    Error closing;
    CloseKeptArchives(entries, &closing);
    *error = OwnError(Operation::kWrite, archive,
                      overfilled                                          ? Cause::kFillLimit
                      : entries.size() > static_cast<size_t>(kMaxEntries) ? Cause::kTooManyEntries
                                                                          : Cause::kTooLarge);
    return false;
  }
  const std::unique_ptr<Replacement> replacement = disk.CreateReplacement(archive, error);
  if (!replacement) {
    error->path = archive;
    return false;
  }
  // Nothing to keep safe where no archive is replaced: a new one is not
  // flushed, as tar and cp do not flush theirs.
  bool ok = ArchiveFiller(disk, replacement->file(), archive, interrupted, written, error)
                .Fill(*head, entries, disk.Exists(archive));
  Error closing;
  if (!CloseKeptArchives(entries, &closing) && ok) *error = closing, ok = false;
  // A stop asked for while the last entry was written (or its line
  // printed) still leaves the old archive in place.
  if (ok && interrupted()) {
    *error = OwnError(Operation::kWrite, archive, Cause::kInterrupted);
    ok = false;
  }
  if (ok && !replacement->Commit(error)) {
    error->path = archive;
    ok = false;
  }
  return ok;
}

}  // namespace pbx
