#include "archive/pbx_writer.h"

#include <cstring>
#include <random>

#include "archive/little_endian.h"
#include "archive/names.h"
#include "archive/paths.h"
#include "archive/pbx_format.h"

namespace pbx {

EntryProblem PlanEntry(Disk& disk, const std::string& path, NewEntry* entry) {
  const std::unique_ptr<ArchiveFile> file = disk.OpenArchive(path);
  if (!file) return EntryProblem::kCannotRead;
  const int64_t size = file->Size();
  file->Close();
  std::string name;
  if (!Utf8ToCp932(LastComponent(path), &name)) return EntryProblem::kNotCp932;
  if (name.size() > kNameSize) return EntryProblem::kNameTooLong;
  if (!IsSafeEntryName(name)) return EntryProblem::kNameUnsafe;
  *entry = {path, name, size};
  return EntryProblem::kNone;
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
  const std::function<bool()>& interrupted_;
};

// A new file beside archive, under a name of its own.
std::unique_ptr<OutputFile> CreateFileBeside(Disk& disk, const std::string& archive,
                                             std::string* temp) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = DirectoryPart(archive) + ".pbx-create-" + std::to_string(random());
    if (auto file = disk.CreateNewFile(*temp)) return file;
  }
  return nullptr;
}

WriteResult CopyEntry(Disk& disk, const NewEntry& e, OutputFile& out,
                      const std::function<bool()>& interrupted) {
  const std::unique_ptr<ArchiveFile> source = disk.OpenArchive(e.source);
  if (!source) return {WriteResult::kCannotRead, e.source};
  InterruptibleFile guarded(out, interrupted);
  const CopyResult copy = CopyRange(*source, 0, e.size, guarded);
  source->Close();
  if (interrupted()) return {WriteResult::kInterrupted, ""};
  if (copy.status == CopyResult::kReadFailed) return {WriteResult::kCannotRead, e.source};
  if (copy.status == CopyResult::kWriteFailed) return {WriteResult::kCannotWrite, ""};
  if (copy.copied < e.size) return {WriteResult::kSourceChanged, e.source};
  return {};
}

WriteResult Fill(Disk& disk, OutputFile& out, const std::string& head,
                 const std::vector<NewEntry>& entries,
                 const std::function<bool()>& interrupted) {
  if (!out.Write(head.data(), head.size())) return {WriteResult::kCannotWrite, ""};
  for (const NewEntry& e : entries) {
    if (interrupted()) return {WriteResult::kInterrupted, ""};
    if (WriteResult r = CopyEntry(disk, e, out, interrupted); r.status != WriteResult::kOk)
      return r;
  }
  if (!out.Sync()) return {WriteResult::kCannotWrite, ""};
  return {};
}

}  // namespace

WriteResult WriteArchive(Disk& disk, const std::string& archive,
                         const std::vector<NewEntry>& entries,
                         const std::function<bool()>& interrupted) {
  const std::optional<std::string> head = ArchiveHead(entries);
  if (!head) return {WriteResult::kTooLarge, ""};
  std::string temp;
  const std::unique_ptr<OutputFile> out = CreateFileBeside(disk, archive, &temp);
  if (!out) return {WriteResult::kCannotCreate, archive};
  WriteResult result = Fill(disk, *out, *head, entries, interrupted);
  if (!out->Close() && result.status == WriteResult::kOk)
    result = {WriteResult::kCannotWrite, ""};
  if (result.status == WriteResult::kOk && !disk.ReplaceFile(temp, archive))
    result = {WriteResult::kCannotReplace, archive};
  if (result.status != WriteResult::kOk) disk.RemoveFile(temp);
  return result;
}

}  // namespace pbx
