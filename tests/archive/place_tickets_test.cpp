#include "archive/extract/internal/place_tickets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace pbx {
namespace {

TEST(PlaceTicketsTest, TheLastTicketOfAPlaceUntilItIsForgotten) {
  PlaceTickets places(4);
  EXPECT_EQ(places.Last(7), -1);
  places.Set(7, 0);
  places.Set(7, 3);  // a later entry of the place
  EXPECT_EQ(places.Last(7), 3);
  places.Forget(7, 0);  // an earlier one done: the later one still counts
  EXPECT_EQ(places.Last(7), 3);
  places.Forget(7, 3);
  EXPECT_EQ(places.Last(7), -1);
}

// Places whose hashes share a home slot, or wrap past the table's end,
// are each found until forgotten, in whatever order they go. Checked
// against a map through many random steps, with few hashes so that runs
// of taken slots form and break up all the time.
TEST(PlaceTicketsTest, AgreesWithAMapThroughCollisionsAndRemovals) {
  constexpr size_t kMost = 8;
  PlaceTickets places(kMost);
  std::map<uint32_t, int64_t> model;
  std::mt19937 random(20261213);
  // Hashes with a handful of homes, near the table's start and end.
  const uint32_t hashes[] = {0, 1, 31, 32, 33, 63, 64, 95, 96, 127, 30, 62};
  int64_t ticket = 0;
  for (int step = 0; step < 100000; ++step) {
    const uint32_t hash = hashes[random() % std::size(hashes)];
    const auto it = model.find(hash);
    if (model.size() < kMost && random() % 2 == 0) {
      places.Set(hash, ticket);
      model[hash] = ticket++;
    } else if (it != model.end()) {
      places.Forget(hash, it->second);
      model.erase(it);
    }
    for (const uint32_t h : hashes) {
      const auto found = model.find(h);
      ASSERT_EQ(places.Last(h), found == model.end() ? -1 : found->second)
          << "hash " << h << " at step " << step;
    }
  }
}

}  // namespace
}  // namespace pbx
