// The entries being written on other threads, by the place of their file:
// an entry whose name an earlier one in flight has must wait for it, so
// that two threads never hold one file. The run's thread asks this for
// every entry it hands over, so it is kept small enough to stay in the
// processor's cache: a std::unordered_map of the names, a cache miss or
// two per entry, was a fifth of that thread's time. Places go by a 32-bit
// hash of their key; two places of one hash wait for each other as if they
// were one, which costs no more than that wait.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbx {

class PlaceTickets {
 public:
  // For up to `most` tickets at once.
  explicit PlaceTickets(size_t most) : slots_(std::bit_ceil(2 * most + 1)) {}

  // The last ticket set for hash and not forgotten yet, or -1.
  int64_t Last(uint32_t hash) const {
    const size_t at = Find(hash);
    return slots_[at].ticket;
  }
  // Makes ticket the last of hash.
  void Set(uint32_t hash, int64_t ticket) {
    Slot& slot = slots_[Find(hash)];
    slot.hash = hash;
    slot.ticket = static_cast<int32_t>(ticket);
  }
  // Forgets ticket, when it is still the last of hash: its entry is done.
  void Forget(uint32_t hash, int64_t ticket) {
    const size_t at = Find(hash);
    if (slots_[at].ticket == ticket) Remove(at);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t ticket = -1;  // -1: free; an archive has at most kMaxEntries
  };

  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(uint32_t hash) const { return hash & Mask(); }

  // The slot of hash, or the free slot where it would go (linear probing;
  // never all taken, at most half being used).
  size_t Find(uint32_t hash) const {
    size_t at = Home(hash);
    while (slots_[at].ticket >= 0 && slots_[at].hash != hash) at = (at + 1) & Mask();
    return at;
  }

  // Frees the slot, and moves back the later slots of its run that would
  // no longer be found past the gap (deletion without tombstones).
  void Remove(size_t gap) {
    for (size_t next = (gap + 1) & Mask(); slots_[next].ticket >= 0; next = (next + 1) & Mask()) {
      const size_t home = Home(slots_[next].hash);
      // Stays when its home lies cyclically after the gap, up to itself.
      const bool stays = gap < next ? (gap < home && home <= next) : (gap < home || home <= next);
      if (stays) continue;
      slots_[gap] = slots_[next];
      gap = next;
    }
    slots_[gap] = Slot();
  }

  std::vector<Slot> slots_;
};

}  // namespace pbx
