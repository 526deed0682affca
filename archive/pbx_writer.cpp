/*
 * Builds a PBX archive from files. PlanEntry measures each source and makes its entry name, and
 * ArchiveHead lays out the magic, the first data offset and the directory from those sizes.
 * WriteArchive writes that head, then each source's bytes in order, into a new file that replaces
 * the archive only when complete. The sizes measured at planning fix the offsets in the head, so a
 * source that has shrunk by copy time fails the write.
 */
#include "archive/pbx_writer.h"

#include <cstring>
#include <random>

#include "archive/little_endian.h"
#include "archive/names.h"
#include "archive/paths.h"
#include "archive/pbx_format.h"

namespace pbx {

// The size is taken once here and later becomes the entry's end offset in the head. A name is
// refused when Utf8ToCp932 cannot convert it, when it is longer than kNameSize bytes, or when
// UnsafeNameCause gives a cause for it.
bool PlanEntry(Disk& disk, const std::string& path, NewEntry* entry, Error* error) {
  const std::unique_ptr<ArchiveFile> file = disk.OpenArchive(path, error);
  if (!file) return false;
  const int64_t size = file->Size();
  if (!file->Close()) {
    *error = file->error();
    return false;
  }
  std::string name;
  std::optional<Cause> problem;
  if (!Utf8ToCp932(LastComponent(path), &name)) problem = Cause::kNotCp932;
  else if (name.size() > kNameSize) problem = Cause::kNameTooLong;
  else problem = UnsafeNameCause(name);
  if (problem) {
    *error = OwnError(Operation::kName, path, *problem);
    return false;
  }
  *entry = {path, name, size};
  return true;
}

std::optional<std::string> ArchiveHead(const std::vector<NewEntry>& entries) {
  if (entries.size() > static_cast<size_t>(kMaxEntries)) return std::nullopt;
  // Each record holds its entry's end offset, counted on from the first data offset. With
  // kDirectoryPos and kRecordSize both 16, entries of 100 and 50 bytes give a 48-byte head and
  // ends of 148 and 198.
  int64_t offset = kDirectoryPos + kRecordSize * entries.size();
  // Zero filled, so names shorter than kNameSize are padded with NUL bytes.
  std::string head(static_cast<size_t>(offset), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(head.data());
  std::memcpy(bytes, kMagic, kMagicSize);
  PutInt32LE(bytes + kFirstDataOffsetPos, static_cast<int32_t>(offset));
  unsigned char* record = bytes + kDirectoryPos;
  for (const NewEntry& e : entries) {
    offset += e.size;
    // Checked after every addition, so no end offset written below can overflow its int32_t cast.
    if (offset > INT32_MAX) return std::nullopt;
    std::memcpy(record, e.name.data(), std::min(e.name.size(), kNameSize));
    PutInt32LE(record + kNameSize, static_cast<int32_t>(offset));
    record += kRecordSize;
  }
  return head;
}

namespace {

// An output file that refuses further writes once interrupted() is true,
// so that a long copy ends at its next block.
class InterruptibleFile : public OutputFile {
 public:
  InterruptibleFile(OutputFile& file, const std::function<bool()>& interrupted)
      : file_(file), interrupted_(interrupted) {}
  bool Write(const void* data, size_t n) override {
    return !interrupted_() && file_.Write(data, n);
  }
  bool Sync() override { return file_.Sync(); }
  bool Close() override { return file_.Close(); }

 private:
  OutputFile& file_;
  // A reference to the caller's function, which must outlive this object; CopyEntry keeps both on
  // one stack frame.
  const std::function<bool()>& interrupted_;
};

// A new file beside archive, under a name of its own.
std::unique_ptr<OutputFile> CreateFileBeside(Disk& disk, const std::string& archive,
                                             std::string* temp, Error* error) {
  std::random_device random;
  // Tries up to 100 random names; error keeps the reason of the last attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = DirectoryPart(archive) + ".pbx-create-" + std::to_string(random());
    if (auto file = disk.CreateNewFile(*temp, error)) return file;
  }
  return nullptr;
}

// Fails the write of the archive: the new file's failures are told under
// the archive's name, which is the one the user knows.
bool FailArchive(Error reason, const std::string& archive, Error* error) {
  reason.path = archive;
  *error = std::move(reason);
  return false;
}

bool CopyEntry(Disk& disk, const NewEntry& e, OutputFile& out, const std::string& archive,
               const std::function<bool()>& interrupted, Error* error) {
  const std::unique_ptr<ArchiveFile> source = disk.OpenArchive(e.source, error);
  if (!source) return false;
  InterruptibleFile guarded(out, interrupted);
  const CopyResult copy = CopyRange(*source, 0, e.size, guarded);
  const bool closed = source->Close();
  // Interruption is asked first because a refused write also shows as kWriteFailed, and would
  // otherwise be told as a disk failure.
  if (interrupted()) return FailArchive(OwnError(Operation::kWrite, "", Cause::kInterrupted), archive, error);
  if (copy.status == CopyResult::kWriteFailed) return FailArchive(out.error(), archive, error);
  // Read and close failures belong to the source, so they keep the source's path instead of the
  // archive's.
  if (copy.status == CopyResult::kReadFailed || !closed) {
    *error = source->error();
    return false;
  }
  // Fewer bytes than PlanEntry measured means the source shrank in between, while the head already
  // promises the old size.
  if (copy.copied < e.size) {
    *error = OwnError(Operation::kRead, e.source, Cause::kSourceChanged);
    return false;
  }
  return true;
}

bool Fill(Disk& disk, OutputFile& out, const std::string& head,
          const std::vector<NewEntry>& entries, const std::string& archive,
          const std::function<bool()>& interrupted, Error* error) {
  if (!out.Write(head.data(), head.size())) return FailArchive(out.error(), archive, error);
  for (const NewEntry& e : entries) {
    if (interrupted()) return FailArchive(OwnError(Operation::kWrite, "", Cause::kInterrupted), archive, error);
    if (!CopyEntry(disk, e, out, archive, interrupted, error)) return false;
  }
  if (!out.Sync()) return FailArchive(out.error(), archive, error);
  return true;
}

}  // namespace

bool WriteArchive(Disk& disk, const std::string& archive,
                  const std::vector<NewEntry>& entries,
                  const std::function<bool()>& interrupted, Error* error) {
  const std::optional<std::string> head = ArchiveHead(entries);
  if (!head) {
    *error = OwnError(Operation::kWrite, archive,
                      entries.size() > static_cast<size_t>(kMaxEntries) ? Cause::kTooManyEntries
                                                                        : Cause::kTooLarge);
    return false;
  }
  std::string temp;
  const std::unique_ptr<OutputFile> out = CreateFileBeside(disk, archive, &temp, error);
  if (!out) return FailArchive(*error, archive, error);
  bool ok = Fill(disk, *out, *head, entries, archive, interrupted, error);
  // Close runs even after a failed Fill. Its failure is reported only when nothing failed before,
  // so the first reason is kept.
  if (!out->Close() && ok) ok = FailArchive(out->error(), archive, error);
  // The archive is replaced only after the complete file has been synced and closed.
  if (ok && !disk.ReplaceFile(temp, archive, error)) ok = false;
  if (!ok) {
    Error cleanup;  // a leftover temporary file costs space, not data
    disk.RemoveFile(temp, &cleanup);
  }
  return ok;
}

}  // namespace pbx
