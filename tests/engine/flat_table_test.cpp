// The record cache's hash table against a model: inserts and erases in a
// random order, with keys that crowd together (neighbouring offsets of a few
// handles, as the cache makes them), so that erasing from the middle of long
// probe sequences is exercised.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "engine/internal/flat_table.h"

namespace qv::testing {
namespace {

TEST(FlatTableTest, AgreesWithAModelThroughInsertsAndErases) {
  FlatTable<int> table;
  std::unordered_map<uint64_t, int*> model;
  std::vector<int> values(4096);
  std::mt19937_64 random(11);
  auto keyOf = [](uint64_t n) { return (n % 3) << 44 | (n / 3) * 1409; };
  for (int step = 0; step < 200000; ++step) {
    uint64_t key = keyOf(random() % 3000);
    if (model.count(key) != 0 && random() % 2 == 0) {
      table.Erase(key);
      model.erase(key);
    } else if (model.count(key) == 0) {
      int* value = &values[step % values.size()];
      table.Insert(key, value);
      model[key] = value;
    }
    if (step % 997 == 0) {
      for (uint64_t n = 0; n < 3000; ++n) {
        auto found = model.find(keyOf(n));
        ASSERT_EQ(table.Find(keyOf(n)), found == model.end() ? nullptr : found->second)
            << "key " << n << " at step " << step;
      }
      ASSERT_EQ(table.Count(), model.size());
    }
  }
  table.Erase(keyOf(5000));  // absent: nothing happens
  EXPECT_EQ(table.Count(), model.size());
  table.Clear();
  EXPECT_EQ(table.Find(keyOf(1)), nullptr);
  table.Insert(keyOf(1), &values[0]);
  EXPECT_EQ(table.Find(keyOf(1)), &values[0]);
}

}  // namespace
}  // namespace qv::testing
