// The archives this process has open, known by the identity of their file
// rather than by a path: an output file under any name (the archive's own
// next to it, a hard link to it) must never empty one of them. Both file
// layers keep theirs here; only the way a file's identity is read differs.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace pbx {

// Identifies a file whatever path names it: the volume (a device number, a
// volume serial number) and the file's number on it.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

class OpenArchives {
 public:
  // The file counts as open from its construction until End() or its end.
  class Registration {
   public:
    Registration(OpenArchives& registry, FileId id);
    ~Registration() { End(); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    // The first call ends it; later calls do nothing.
    void End();
    // What it registers, while it lasts: for another handle on the file.
    OpenArchives& registry() const { return *registry_; }
    FileId id() const { return id_; }

   private:
    OpenArchives* registry_;
    FileId id_;
  };

  bool Contains(FileId id) const;

 private:
  // A run may open an archive on one thread while another creates files.
  mutable std::mutex mutex_;
  // One element per open: the same archive may be open more than once.
  std::vector<FileId> ids_;
};

}  // namespace pbx
