// The shipped categories file, as the build writes it: the engine opens it
// with the categories record length and key, and finds every category of
// resources/categories.txt in key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "platform/display.h"

namespace qv {
namespace {

// Checks the built category files against the category list in the source tree. The test looks
// each listed name up through the index, reads the record at the reference it gets back, then
// walks the index from the start to check order and count. LastOk is read straight after an engine
// call, as it tells whether that call succeeded.
std::vector<std::string> ListedCategories() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/categories.txt");
  std::vector<std::string> categories;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') categories.push_back(line);
  return categories;
}

TEST(ShippedCategories, EveryListedCategoryIsFoundUnderItsKey) {
  const std::string folder = QV_BUILD_DIR;
  if (!std::ifstream(folder + "/CTGRIE1.DAT")) GTEST_SKIP() << "categories not built yet";
  platform::StartHeadlessDisplay(25, true);
  InitEngine();
  DataFile data;
  IndexFile index;
  OpenDataFile(data, (folder + "/CTGRIE1.DAT").c_str(), 45);
  ASSERT_TRUE(LastOk);
  OpenIndexFile(index, (folder + "/CTGRIE1.K1").c_str(), 40, false);
  ASSERT_TRUE(LastOk);
  const std::vector<std::string> categories = ListedCategories();
  ASSERT_GE(categories.size(), 7u);
  EXPECT_EQ(LiveRecordCount(data), static_cast<int32_t>(categories.size()));
  for (const std::string& category : categories) {
    char key[kMaxKeyLength + 1] = {};
    std::string padded = category;
    // Keys are 40 characters wide, so "Friend" is filled up with 34 blanks before the lookup.
    padded.resize(40, ' ');
    std::memcpy(key, padded.data(), 40);
    int32_t reference = 0;
    LookupKey(index, reference, key);
    ASSERT_TRUE(LastOk) << category;
    char record[45] = {};
    ReadRecord(data, reference, record);
    // In the 45-byte record the name starts at offset 4 and fills 40 bytes, which leaves offset 44
    // for the closing zero byte.
    EXPECT_EQ(std::string(record + 4, 40), padded);
    EXPECT_EQ(record[44], '\0');
  }
  // Key order is alphabetical order of the blank-padded names.
  ResetIndexPosition(index);
  std::string previous;
  int seen = 0;
  for (;;) {
    char key[kMaxKeyLength + 1] = {};
    int32_t reference = 0;
    NextIndexKey(index, reference, key);
    if (!LastOk) break;
    // The strict comparison also rejects a duplicate key.
    EXPECT_LT(previous, std::string(key));
    previous = key;
    ++seen;
  }
  // Every listed name was found above, so an equal count means the index holds no extra key.
  EXPECT_EQ(seen, static_cast<int>(categories.size()));
  for (const char* wanted :
       {"Customer", "Prospect", "Supplier", "Partner", "Colleague", "Friend", "Family"})
    EXPECT_NE(std::find(categories.begin(), categories.end(), wanted), categories.end()) << wanted;
  CloseIndexFile(index);
  CloseDataFile(data);
}

}  // namespace
}  // namespace qv
