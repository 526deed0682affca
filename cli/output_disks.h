// Where -O sends entries, as a file layer over the real one: the run
// writes through it as it writes to the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/io/disk.h"
#include "archive/io/error.h"

namespace pbx::cli {

// Passes every call on to another file layer.
class ForwardingDisk : public Disk {
 public:
  explicit ForwardingDisk(Disk& disk) : disk_(disk) {}
  std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) override {
    return disk_.OpenInput(path, error);
  }
  bool OutputDirExists(const std::string& path) override { return disk_.OutputDirExists(path); }
  bool CreateOutputDir(const std::string& path, Error* error) override {
    return disk_.CreateOutputDir(path, error);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override {
    return disk_.CreateOutputFile(path, error);
  }
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) override {
    return disk_.CreateNewFile(path, error);
  }
  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    return disk_.ReplaceFile(from, to, error);
  }
  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override {
    return disk_.CreateReplacement(path, error);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return disk_.SameFile(a, b);
  }
  bool RemoveFile(const std::string& path, Error* error) override {
    return disk_.RemoveFile(path, error);
  }
  bool Exists(const std::string& path) override { return disk_.Exists(path); }
  bool IsFolder(const std::string& path) override { return disk_.IsFolder(path); }
  bool FileSize(const std::string& path, int64_t* size, Error* error) override {
    return disk_.FileSize(path, size, error);
  }

 protected:
  Disk& disk_;
};

// -O: every entry's bytes to standard output, one after the other; no
// folder is made and nothing is written on the disk.
class StdoutDisk : public ForwardingDisk {
 public:
  using ForwardingDisk::ForwardingDisk;
  bool OutputDirExists(const std::string&) override { return true; }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override;
  // What went out cannot be taken back.
  bool RemoveFile(const std::string&, Error*) override { return true; }
  // Each entry has gone out whole, whatever the folder holds.
  bool SameFile(const std::string&, const std::string&) override { return false; }
};

// create's ARCHIVE "-": the new archive's bytes to standard output, as
// tar -cf - writes them; nothing on the disk is replaced.
class StdoutArchiveDisk : public ForwardingDisk {
 public:
  using ForwardingDisk::ForwardingDisk;
  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override;
};

}  // namespace pbx::cli
