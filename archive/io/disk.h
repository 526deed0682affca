// The file-system layer that the extraction run and the archive writer see:
// open a file for reading, test and create the output directory, create
// output files and copy ranges into them. disk_posix.cpp and disk_win32.cpp
// implement it; paths are UTF-8 on both. Every operation that can fail
// says why, with an Error: the operation, the path and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "archive/io/error.h"

namespace pbx {

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends n bytes; false when they could not all be written.
  virtual bool Write(const void* data, size_t n) = 0;
  // Asks the system to put what was written on the disk; false on failure.
  virtual bool Sync() = 0;
  // Closes; false when the file may be incomplete.
  virtual bool Close() = 0;
  // Closes a file that will not be kept, whose name is removed next. A
  // layer that can drop a file at once (the page's writers) does so here
  // rather than complete it first.
  virtual bool GiveUp() { return Close(); }
  // Whether the name the file was made under still names this file. A
  // file given up is removed by that name, and another writer (a second
  // run into the same folder) may have put a file of its own there since:
  // that one must stay. Asked while the file is open; true where the
  // system cannot tell (after Close, or a layer that cannot look).
  virtual bool StillUnderItsName() { return true; }
  // Why the first call that gave false failed.
  const Error& error() const { return error_; }

 protected:
  // Keeps the first failure, which caused any later ones; gives false.
  bool Fail(Error error) {
    if (!error_) error_ = std::move(error);
    return false;
  }

 private:
  Error error_;
};

// How a copy into an output file ended.
struct CopyResult {
  enum Status { kOk, kReadFailed, kWriteFailed };
  Status status = kOk;
  int64_t copied = 0;  // bytes written to the output file
};

// A file opened for binary reading: an archive, or a file that goes into a
// new one. Reads go by absolute offset; Read keeps a sequential position
// of its own that ReadAt and copies leave alone. A read error is sticky:
// Failed() stays true afterwards and error() tells why.
class ArchiveFile {
 public:
  explicit ArchiveFile(std::string path = "") : path_(std::move(path)) {}
  virtual ~ArchiveFile() = default;
  // The path it was opened by, for messages.
  const std::string& path() const { return path_; }

  // Reads up to n bytes at offset; the bytes read, 0 at the end of the
  // file, -1 on a read error.
  virtual int64_t ReadAt(void* data, size_t n, int64_t offset) = 0;
  // The file's size when it was opened.
  virtual int64_t Size() const = 0;
  // Reads as ReadAt does, but ahead of need: a failure is not kept, as
  // the read that needs the bytes will meet it and tell it. -1 on failure,
  // or where the file has no such read (the default).
  virtual int64_t Prefetch(void* data, size_t n, int64_t offset) {
    (void)data, (void)n, (void)offset;
    return -1;
  }
  // Closes the file; false when closing reported an error.
  virtual bool Close() = 0;

  bool Failed() const { return static_cast<bool>(error_); }
  const Error& error() const { return error_; }
  // Keeps, as a read failure, that the file ended before the size it had
  // when it was opened: it changed while it was read.
  void FailChanged() { Fail(OwnError(Operation::kRead, path_, Cause::kSourceChanged)); }

  // Copies from offset into out what the system can copy faster than a
  // copy through memory, anything from nothing to size bytes; CopyRange
  // copies the rest through a buffer. Reports only failures that are
  // plainly the output's (a full disk); after any other failure it stops,
  // and the buffered copy finds out which side failed.
  virtual CopyResult SystemCopy(OutputFile& out, int64_t offset, int64_t size) {
    (void)out, (void)offset, (void)size;
    return {};
  }

  // Another handle on the same open file, for another thread: reads and
  // copies through it share no state (no pipe, no sticky error) with this
  // one. nullptr when the system has no handle to spare, or the file
  // cannot be shared so (the default).
  virtual std::unique_ptr<ArchiveFile> Duplicate() { return nullptr; }

  // Reads up to n bytes at the sequential position and moves it on; fewer
  // than n means the end of the file, or a read error when Failed().
  size_t Read(void* data, size_t n);

 protected:
  // Keeps the first failure; gives false.
  bool Fail(Error error) {
    if (!error_) error_ = std::move(error);
    return false;
  }

 private:
  std::string path_;
  int64_t position_ = 0;
  Error error_;
};

// Copies up to size bytes from offset of in into out: the one copy loop of
// the program. Stops early, with kOk, at the end of in, where in.Size()
// said it would end; a file that ends before that has shrunk since it was
// opened, and the copy fails with kReadFailed (FailChanged). After a
// failure the side that failed tells why: in.error() or out.error().
CopyResult CopyRange(ArchiveFile& in, int64_t offset, int64_t size, OutputFile& out);

// A new file that is to take the place of a path, and does so only once it
// is complete: until then the path keeps what it had. Given up (destroyed
// without Commit), the new file goes.
class Replacement {
 public:
  virtual ~Replacement() = default;
  // Where the new file's bytes go; not to be closed but by Commit.
  virtual OutputFile& file() = 0;
  // Closes the new file and puts it in the place of the path, replacing
  // what is there; false with the reason when it may be incomplete or could
  // not be put there, and the path then keeps what it had.
  virtual bool Commit(Error* error) = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;
  // Opens an ordinary file for reading (an archive, or a file going into
  // one); nullptr when that is impossible (missing, a directory, a device,
  // no access), with the reason in error.
  virtual std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) = 0;
  // True when path names an existing directory, or an ordinary file that is
  // not hidden. A question, not an operation: it has no failure to tell.
  virtual bool OutputDirExists(const std::string& path) = 0;
  // Creates the last component of path only; false on any refusal.
  virtual bool CreateOutputDir(const std::string& path, Error* error) = 0;
  // The native disks take the calls below from several threads at once,
  // each thread on paths of its own.
  // Creates path as a new file; where an ordinary file or a link has the
  // name, a new file takes its place (never the old one emptied and
  // rewritten, so that two writers of one name never mix their bytes);
  // nullptr when impossible. Never writes through a symbolic link, never
  // replaces a file that is open here as an archive, or one the user may
  // not write, never opens a device.
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) = 0;
  // Creates path only when nothing has that name yet; nullptr otherwise.
  virtual std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) = 0;
  // Puts the file from in the place of to, replacing what is there.
  virtual bool ReplaceFile(const std::string& from, const std::string& to, Error* error) = 0;
  // A new file for path (Replacement). The portable way, the default, is
  // a hidden file beside path under a name of its own, renamed over path
  // by Commit: a program killed before that leaves it behind. The POSIX
  // layer has nothing of the new file in the folder until Commit where
  // the system allows it (Linux), replaces the file that a symbolic link
  // at path leads to and keeps the link, and gives the new file the mode
  // of the file it replaces, and its owner and group where allowed.
  virtual std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error);
  // Removes a file (a file left incomplete by a failed write, say); a
  // symbolic link is removed itself, its target stays.
  virtual bool RemoveFile(const std::string& path, Error* error) = 0;
  // True when something, a broken link included, has that name.
  virtual bool Exists(const std::string& path) = 0;
  // True when both paths name one existing file: two spellings of a name
  // in a folder that does not tell case apart, say. The default: false.
  virtual bool SameFile(const std::string& a, const std::string& b);
  // True when path names an existing folder, through links. The default:
  // a name OutputDirExists finds that FileSize cannot open.
  virtual bool IsFolder(const std::string& path);
  // The size of what OpenInput would open, as cheaply as the system
  // allows; false with the reason where OpenInput would refuse. The
  // default opens it.
  virtual bool FileSize(const std::string& path, int64_t* size, Error* error);
  // This disk, but holding the folder dir open: the files made and removed
  // directly in it (at EntryOutputPath(dir, name)) go by their names alone,
  // and the system does not walk the folder's path for each of thousands.
  // Every other path goes the usual way. Must not outlive this disk.
  // nullptr where the folder cannot be held, or the system has no such
  // handle (the default).
  virtual std::unique_ptr<Disk> HoldingFolder(const std::string& dir);
};

// A hidden name beside path, for a file of the program's own that no
// other file is likely to have taken: a different one on each call.
std::string TemporaryNameBeside(const std::string& path);

// The real file system of this platform.
Disk& NativeDisk();

// Whether NativeDisk() waits, a bounded time (about 20 seconds), for an
// existing file that another program has open before it replaces it (on
// Windows, where a file being written can be neither replaced nor
// removed): so two runs of pbx into one folder both finish. Off by
// default: the window program is told at once that the file cannot be
// written. POSIX systems replace such a file at once either way.
void WaitForBusyOutputFiles(bool wait);

// Removes the files that NativeDisk() is writing at this moment under a
// name in a folder (entries' files, a new archive's file before it takes
// its place), each only where its name still names it: for a program
// about to end at once, which would leave them incomplete. Safe to call
// from a POSIX signal handler, and on Windows from a console event's
// thread while other threads write.
void RemoveFilesInFlight();

}  // namespace pbx
