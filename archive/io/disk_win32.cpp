// The file-system layer on Windows: the wide (UTF-16) API, so that paths
// are the same whatever the system's ANSI code page.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/io/open_archives.h"
#include "archive/names/win32_text.h"

namespace pbx {

namespace {

// The most that one ReadFile or WriteFile call is asked to move.
constexpr DWORD kMaxIo = 1u << 30;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  bool Close() { return !valid() || CloseHandle(release()); }

 private:
  HANDLE h_;
};

// The output files being written, for RemoveFilesInFlight, which runs on
// a console event's thread while writers go on: a table of fixed size of
// handles, each opened with the right to delete its file. Deleting by
// handle removes that file and never another that has taken its name.
class FilesInFlight {
 public:
  // The slot, or -1 when the table is full.
  int Add(HANDLE h) {
    for (int k = 0; k < kSlots; ++k) {
      int expected = kFree;
      Slot& slot = slots_[k];
      if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
      slot.h = h;
      slot.state.store(kReady);
      return k;
    }
    return -1;
  }
  void Drop(int slot) {
    if (slot >= 0) slots_[slot].state.store(kFree);
  }
  // Each file goes as its last handle closes, the program's end included.
  void RemoveAll() {
    for (Slot& slot : slots_) {
      if (slot.state.load() != kReady) continue;
      FILE_DISPOSITION_INFO remove = {TRUE};
      SetFileInformationByHandle(slot.h, FileDispositionInfo, &remove, sizeof remove);
    }
  }

 private:
  enum State : int { kFree, kFilling, kReady };
  struct Slot {
    std::atomic<int> state{kFree};
    HANDLE h = INVALID_HANDLE_VALUE;
  };
  // Far more than are written at once: one file per writing thread (64
  // at most) and a new archive.
  static constexpr int kSlots = 128;
  Slot slots_[kSlots];
};

FilesInFlight g_files_in_flight;

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

bool IsDirectoryOrLink(const BY_HANDLE_FILE_INFORMATION& info) {
  return info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IdOfPath(const std::string& path, FileId* id);

class Win32OutputFile : public OutputFile {
 public:
  Win32OutputFile(HANDLE h, std::string path)
      : h_(h), path_(std::move(path)), in_flight_(g_files_in_flight.Add(h)) {}
  ~Win32OutputFile() override { g_files_in_flight.Drop(in_flight_); }
  bool Write(const void* data, size_t n) override {
    if (!h_.valid()) return FailWith(Operation::kWrite, ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      DWORD written = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n, kMaxIo));
      if (!WriteFile(h_.get(), p, want, &written, nullptr))
        return FailWith(Operation::kWrite, GetLastError());
      if (written == 0) return FailWith(Operation::kWrite, ERROR_DISK_FULL);
      p += written;
      n -= written;
    }
    return true;
  }
  bool Sync() override {
    if (!h_.valid()) return FailWith(Operation::kSync, ERROR_INVALID_HANDLE);
    return FlushFileBuffers(h_.get()) || FailWith(Operation::kSync, GetLastError());
  }
  bool Close() override {
    if (!h_.valid()) return FailWith(Operation::kClose, ERROR_INVALID_HANDLE);
    // Before the handle goes: its value may be given to another file.
    g_files_in_flight.Drop(in_flight_);
    in_flight_ = -1;
    return h_.Close() || FailWith(Operation::kClose, GetLastError());
  }
  bool StillUnderItsName() override {
    BY_HANDLE_FILE_INFORMATION info;
    FileId named;
    if (!h_.valid() || !GetFileInformationByHandle(h_.get(), &info)) return true;
    return IdOfPath(path_, &named) && named == IdOf(info);
  }

 private:
  bool FailWith(Operation operation, DWORD code) {
    return Fail(SystemError(operation, path_, static_cast<int>(code)));
  }

  Handle h_;
  std::string path_;
  int in_flight_;  // its slot in g_files_in_flight
};

// Any sharing: another program may have the archive open, and this one
// never writes it (output files are checked against it by identity).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32ArchiveFile : public ArchiveFile {
 public:
  Win32ArchiveFile(HANDLE h, std::string path, FileId id, int64_t size, OpenArchives& open_archives)
      : ArchiveFile(std::move(path)), h_(h), size_(size), registration_(open_archives, id) {}
  ~Win32ArchiveFile() override {
    if (h_.valid()) Close();
  }

  int64_t ReadAt(void* data, size_t n, int64_t offset) override {
    if (Failed()) return -1;
    if (!h_.valid()) return FailWith(ERROR_INVALID_HANDLE);
    const int64_t got = Prefetch(data, n, offset);
    return got >= 0 ? got : FailWith(GetLastError());
  }

  int64_t Prefetch(void* data, size_t n, int64_t offset) override {
    if (!h_.valid()) return -1;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n, kMaxIo));
    if (ReadFile(h_.get(), data, want, &got, &at)) return got;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return -1;
  }

  int64_t Size() const override { return size_; }

  // A handle opened anew, not a copy of this one: the system serialises
  // the synchronous reads of one opening, even with positions of their own.
  std::unique_ptr<ArchiveFile> Duplicate() override {
    if (!h_.valid()) return nullptr;
    HANDLE h = ReOpenFile(h_.get(), GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32ArchiveFile>(h, path(), registration_.id(), size_,
                                              registration_.registry());
  }

  bool Close() override {
    if (!h_.valid()) return Fail(SystemError(Operation::kClose, path(), ERROR_INVALID_HANDLE));
    registration_.End();
    return h_.Close() || Fail(LastSystemError(Operation::kClose, path()));
  }

 private:
  int64_t FailWith(DWORD code) {
    Fail(SystemError(Operation::kRead, path(), static_cast<int>(code)));
    return -1;
  }

  Handle h_;
  int64_t size_;
  OpenArchives::Registration registration_;
};

// The identity of what path names, opened with no access at all: any
// sharing of whoever has it open allows that.
bool IdOfPath(const std::string& path, FileId* id) {
  if (path.empty()) return false;
  Handle h(CreateFileW(Utf8ToUtf16(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return false;
  *id = IdOf(info);
  return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A directory with a final separator, or a root ("C:\", "\\server\share\"):
// the file search finds none of them, although they name a directory.
bool IsExistingDirectoryTypedWithSeparator(const std::wstring& path) {
  if (path.empty() || !IsSeparator(path.back())) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// How the search weighs one match: a directory counts whatever its marks,
// a file unless it is hidden or system.
bool MatchCounts(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Whether this user may write the file at path, as an open for writing
// judges it: its read-only attribute, then its access list (an open that
// only another's sharing refuses has passed the access check). A file
// that is not there may be made; a folder is left to fail later.
bool MayReplace(const std::string& path, Error* error) {
  const std::wstring wide = Utf8ToUtf16(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    *error = SystemError(Operation::kReplace, path, ERROR_ACCESS_DENIED);
    return false;
  }
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  const DWORD code = GetLastError();
  if (code != ERROR_ACCESS_DENIED) return true;
  *error = SystemError(Operation::kReplace, path, static_cast<int>(code));
  return false;
}

// Output files are written by this program alone (no other writer, but
// readers), and may be removed while open: by their own handle when the
// program must end at once (RemoveFilesInFlight), and by another run that
// replaces the name once this one has closed it.
constexpr DWORD kOutputAccess = GENERIC_WRITE | DELETE;
constexpr DWORD kOutputSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Whether an open or a removal of path failed only because another
// program has the file open (another run writing that name, say), or is
// removing it: both end by themselves.
bool IsBusy(const std::wstring& path, DWORD code) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  // A file being removed refuses every open, and even a look at its marks;
  // a read-only file or one the ACL keeps from this user lets those be
  // read.
  return code == ERROR_ACCESS_DENIED &&
         GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_ACCESS_DENIED;
}

std::atomic<bool> g_wait_for_busy_files{false};

// Waits a little, longer on each attempt, for a busy file; false when it
// has been waited for long enough (about 20 seconds in all), or is not to
// be waited for: the run then fails on it.
bool BusyWait(int attempt) {
  constexpr int kAttempts = 48;
  if (!g_wait_for_busy_files.load() || attempt >= kAttempts) return false;
  Sleep(static_cast<DWORD>(std::min(1 << std::min(attempt, 16), 500)));
  return true;
}

// Removes a symbolic link or junction at path, itself and not what it
// leads to; false when there is none or the removal is refused.
bool RemoveLinkAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                 : DeleteFileW(path.c_str());
}

class Win32Disk : public Disk {
 public:
  // Only an ordinary file on a disk: no directory, no device, no pipe.
  std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) override {
    if (path.empty())
      return Refuse(SystemError(Operation::kOpen, path, ERROR_PATH_NOT_FOUND), error);
    Handle h(CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) {
      // A directory cannot be opened so, and the system only says "access
      // is denied".
      const DWORD code = GetLastError();
      if (IsDirectory(path))
        return Refuse(OwnError(Operation::kOpen, path, Cause::kIsDirectory), error);
      return Refuse(SystemError(Operation::kOpen, path, static_cast<int>(code)), error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h.get()) != FILE_TYPE_DISK)
      return Refuse(OwnError(Operation::kOpen, path, Cause::kNotRegularFile), error);
    if (!GetFileInformationByHandle(h.get(), &info))
      return Refuse(LastSystemError(Operation::kOpen, path), error);
    if (IsDirectoryOrLink(info))
      return Refuse(OwnError(Operation::kOpen, path, Cause::kNotRegularFile), error);
    const int64_t size = int64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    return std::make_unique<Win32ArchiveFile>(h.release(), path, IdOf(info), size, open_archives_);
  }

  // The platform's file search on the text as typed, wildcards included.
  bool OutputDirExists(const std::string& path) override {
    if (path.empty()) return false;
    const std::wstring wide = Utf8ToUtf16(path);
    WIN32_FIND_DATAW match;
    HANDLE search = FindFirstFileW(wide.c_str(), &match);
    if (search != INVALID_HANDLE_VALUE) {
      bool counts = false;
      do {
        counts = MatchCounts(match.dwFileAttributes);
      } while (!counts && FindNextFileW(search, &match));
      FindClose(search);
      if (counts) return true;
    }
    return IsExistingDirectoryTypedWithSeparator(wide);
  }

  bool CreateOutputDir(const std::string& path, Error* error) override {
    if (path.empty()) {
      *error = SystemError(Operation::kCreateDir, path, ERROR_PATH_NOT_FOUND);
      return false;
    }
    if (CreateDirectoryW(Utf8ToUtf16(path).c_str(), nullptr)) return true;
    *error = LastSystemError(Operation::kCreateDir, path);
    return false;
  }

  // A file that is there already is opened for writing, which tells
  // whether this user may write it (its read-only mark, its ACL), and
  // replaced only once it is known to be an ordinary file that is no
  // archive being read: an entry named like its own archive, extracted next
  // to it, must not destroy it. It is replaced by a new file, removed first
  // as tar does, never emptied and rewritten: two runs writing one name at
  // once then never mix their bytes in one file. OPEN_ALWAYS, unlike
  // CREATE_ALWAYS, also takes a hidden file of that name. Whatever the
  // output folder holds, nothing outside it changes: a symbolic link or
  // junction in the way is replaced by the file (opened as itself, not
  // followed), and so is a file that shares its data with another name (a
  // hard link). Every system call costs under Wine, so a file that did not
  // exist, the common case, is taken as it is. A file that another run
  // is writing is waited for (BusyWait), then replaced in turn.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override {
    if (path.empty())
      return Refuse(SystemError(Operation::kCreate, path, ERROR_PATH_NOT_FOUND), error);
    const std::wstring wide = Utf8ToUtf16(path);
    for (int attempt = 0;; ++attempt) {
      Handle h(CreateFileW(wide.c_str(), kOutputAccess, kOutputSharing, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!h.valid()) {
        const Error refusal = LastSystemError(Operation::kCreate, path);
        if (IsBusy(wide, static_cast<DWORD>(refusal.code)) && BusyWait(attempt)) continue;
        // A link to a directory cannot be opened for writing at all.
        if (RemoveLinkAt(wide)) return CreateNewFile(path, error);
        if (IsDirectory(path))
          return Refuse(OwnError(Operation::kCreate, path, Cause::kIsDirectory), error);
        return Refuse(refusal, error);
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS)
        return std::make_unique<Win32OutputFile>(h.release(), path);
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(h.get(), &info))
        return Refuse(LastSystemError(Operation::kCreate, path), error);
      if (open_archives_.Contains(IdOf(info)))
        return Refuse(OwnError(Operation::kCreate, path, Cause::kIsOpenArchive), error);
      if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Refuse(OwnError(Operation::kCreate, path, Cause::kIsDirectory), error);
      h.Close();  // the file, the link, or this one name of the file, goes
      // Gone meanwhile (another run removed it first): the name is free.
      if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        const Error refusal = LastSystemError(Operation::kRemove, path);
        if (IsBusy(wide, static_cast<DWORD>(refusal.code)) && BusyWait(attempt)) continue;
        return Refuse(refusal, error);
      }
      HANDLE made = CreateFileW(wide.c_str(), kOutputAccess, kOutputSharing, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (made != INVALID_HANDLE_VALUE) return std::make_unique<Win32OutputFile>(made, path);
      // Another run made the name anew in between, or the old file is not
      // gone yet (someone else has it open): it is looked at again.
      const Error refusal = LastSystemError(Operation::kCreate, path);
      const auto code = static_cast<DWORD>(refusal.code);
      if ((code == ERROR_FILE_EXISTS || code == ERROR_ACCESS_DENIED) && BusyWait(attempt)) continue;
      return Refuse(refusal, error);
    }
  }

  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) override {
    if (path.empty())
      return Refuse(SystemError(Operation::kCreate, path, ERROR_PATH_NOT_FOUND), error);
    Handle h(CreateFileW(Utf8ToUtf16(path).c_str(), kOutputAccess, kOutputSharing, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return Refuse(LastSystemError(Operation::kCreate, path), error);
    return std::make_unique<Win32OutputFile>(h.release(), path);
  }

  // Only a file this user may write is replaced: the rename needs only the
  // folder's permission.
  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override {
    if (!MayReplace(path, error)) return nullptr;
    return Disk::CreateReplacement(path, error);
  }

  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    if (MoveFileExW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    *error = LastSystemError(Operation::kReplace, to);
    return false;
  }

  bool RemoveFile(const std::string& path, Error* error) override {
    if (DeleteFileW(Utf8ToUtf16(path).c_str())) return true;
    *error = LastSystemError(Operation::kRemove, path);
    return false;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    FileId id_a, id_b;
    return IdOfPath(a, &id_a) && IdOfPath(b, &id_b) && id_a == id_b;
  }

  bool Exists(const std::string& path) override {
    return !path.empty() &&
           GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool IsFolder(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

 private:
  OpenArchives open_archives_;
};

}  // namespace

Disk& NativeDisk() {
  static Win32Disk disk;
  return disk;
}

void RemoveFilesInFlight() { g_files_in_flight.RemoveAll(); }

void WaitForBusyOutputFiles(bool wait) { g_wait_for_busy_files = wait; }

}  // namespace pbx
