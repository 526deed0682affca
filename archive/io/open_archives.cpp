/*
 * Keeps a mutex-guarded list of open archives' file identities: a Registration adds its id when
 * constructed and removes one copy on End, so Contains holds while any registration of that file
 * lasts.
 */
#include "archive/io/open_archives.h"

#include <algorithm>

namespace pbx {

OpenArchives::Registration::Registration(OpenArchives& registry, FileId id)
    : registry_(&registry), id_(id) {
  const std::lock_guard<std::mutex> lock(registry_->mutex_);
  registry_->ids_.push_back(id_);
}

void OpenArchives::Registration::End() {
  if (!registry_) return;
  const std::lock_guard<std::mutex> lock(registry_->mutex_);
  std::vector<FileId>& ids = registry_->ids_;
  ids.erase(std::find(ids.begin(), ids.end(), id_));
  registry_ = nullptr;
}

bool OpenArchives::Contains(FileId id) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

}  // namespace pbx
