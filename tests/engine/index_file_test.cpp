// Index files: page bytes, page sizes, the tree's rebalancing cases at their
// boundaries, and the key operations' positions.
#include <cstring>
#include <string>

#include "engine/checker.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

// Holds one index and one key buffer per test. The helpers copy their text into key_ because the
// key operations write back into it: the cut key after an insert, the key found after a seek or a
// step.
class IndexFileTest : public EngineTest {
 protected:
  // The page stack remembers the handle by address: close before it goes.
  void TearDown() override {
    if (index_.file.handle >= 0) CloseIndexFile(index_);
    EngineTest::TearDown();
  }
  void Insert(const std::string& text, int32_t reference) {
    std::strcpy(key_, text.c_str());
    InsertKey(index_, reference, key_);
  }
  bool Remove(const std::string& text, int32_t reference = 0) {
    std::strcpy(key_, text.c_str());
    RemoveKey(index_, reference, key_);
    return LastOk;
  }
  std::string Next(int32_t* reference = nullptr) {
    int32_t found = 0;
    NextIndexKey(index_, found, key_);
    if (reference) *reference = found;
    return LastOk ? key_ : "<none>";
  }
  std::string Prev() {
    int32_t found = 0;
    PrevIndexKey(index_, found, key_);
    return LastOk ? key_ : "<none>";
  }
  static std::string Numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "k%02d", n);
    return text;
  }
  // The item count of a page, read from the closed file.
  int PageCount(const std::vector<uint8_t>& bytes, int32_t page, int pageSize) {
    return bytes[static_cast<std::size_t>(page) * pageSize];
  }
  void ExpectSound() {
    CheckResult result = CheckOpenIndex(index_);
    EXPECT_TRUE(result.Ok()) << (result.Ok() ? "" : result.problems.front());
  }

  IndexFile index_;
  char key_[kMaxKeyLength + 8] = {};
};

// With a key length of 3 an item takes 12 bytes: the reference, a child page, and 4 bytes for the
// key and its terminator. The 5 bytes before the items are the count and the leftmost child, so a
// page has 5 + 36 * 12 = 437 bytes.
TEST_F(IndexFileTest, PageBytesFollowTheDiskLayout) {
  CreateIndexFile(index_, "B.K1", 3, false);
  Insert("b", 2);
  Insert("a", 1);
  Insert("abcd", 3);  // stored as "abc"
  CloseIndexFile(index_);
  const int pageSize = 5 + 36 * 12;
  std::vector<uint8_t> bytes = FileBytes(Path("B.K1"));
  ASSERT_EQ(bytes.size(), 2u * pageSize);
  EXPECT_EQ(Int32At(bytes, 0), -1);
  EXPECT_EQ(Int32At(bytes, 8), 1);  // root
  EXPECT_EQ(Int32At(bytes, 12), 2);
  EXPECT_EQ(Int32At(bytes, 16), pageSize);
  const uint8_t* page = bytes.data() + pageSize;
  EXPECT_EQ(page[0], 3);
  EXPECT_EQ(Int32At(bytes, pageSize + 1), 0);
  struct Item {
    int32_t reference;
    const char* key;
  };
  const Item items[] = {{1, "a"}, {3, "abc"}, {2, "b"}};
  for (int i = 0; i < 3; ++i) {
    std::size_t at = pageSize + 5 + i * 12;
    EXPECT_EQ(Int32At(bytes, at), items[i].reference);
    EXPECT_EQ(Int32At(bytes, at + 4), 0);
    EXPECT_EQ(std::memcmp(&bytes[at + 8], items[i].key, std::strlen(items[i].key) + 1), 0) << i;
  }
}

TEST_F(IndexFileTest, PageSizeFollowsTheKeyLength) {
  struct Case {
    int asked, keyLength, pageSize;
  };
  // The length asked for is brought into the range 1 to 41. The page size is 5 + 36 * (K + 9), so
  // a length of 10 gives 5 + 36 * 19 = 689. As the name is reused, the last case also shows that
  // creating replaces a longer file.
  for (Case c : {Case{1, 1, 365}, Case{10, 10, 689}, Case{41, 41, 1805}, Case{60, 41, 1805},
                 Case{0, 1, 365}}) {
    IndexFile index;
    CreateIndexFile(index, "S.K1", c.asked, false);
    EXPECT_EQ(index.keyLength, c.keyLength) << c.asked;
    EXPECT_EQ(index.file.recordLength, c.pageSize) << c.asked;
    CloseIndexFile(index);
    EXPECT_EQ(FileBytes(Path("S.K1")).size(), static_cast<std::size_t>(c.pageSize));
  }
}

TEST_F(IndexFileTest, DifferentKeyLengthIsFatalUnlessAdopted) {
  CreateIndexFile(index_, "K.K1", 10, false);
  Insert("abc", 1);
  Insert("abd", 2);
  CloseIndexFile(index_);
  // The open runs in a child process, so index_ stays closed here. What can be examined afterwards
  // is what the child left on disk, such as the error report.
  EXPECT_FATAL(OpenIndexFile(index_, "K.K1", 12, false),
               FatalScreen(1004, "Index File created with different key or page size"));
  EXPECT_NE(FileText(Path(kErrorReportName)).find("File: K.K1\r\nRecord: 0"), std::string::npos);
  Engine().AdoptSizeChange = true;
  OpenIndexFile(index_, "K.K1", 10, false);
  EXPECT_TRUE(LastOk);
  CloseIndexFile(index_);
}

// A page holds 36 items, so the last insert, k00, overflows the root leaf at its front. The middle
// one of the 37 keys, k18, moves up into a new root and leaves 18 items on each side.
TEST_F(IndexFileTest, ThirtySeventhKeySplitsTheRoot) {
  CreateIndexFile(index_, "T.K1", 5, false);
  for (int n = 36; n >= 0; --n) Insert(Numbered(n), n + 100);
  ExpectSound();
  CloseIndexFile(index_);
  const int pageSize = IndexPageSize(5);
  std::vector<uint8_t> bytes = FileBytes(Path("T.K1"));
  int32_t root = Int32At(bytes, 8);
  ASSERT_EQ(PageCount(bytes, root, pageSize), 1);
  std::size_t item = static_cast<std::size_t>(root) * pageSize + 5;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[item + 8])), "k18");
  int32_t left = Int32At(bytes, static_cast<std::size_t>(root) * pageSize + 1);
  int32_t right = Int32At(bytes, item + 4);
  EXPECT_EQ(PageCount(bytes, left, pageSize), 18);
  EXPECT_EQ(PageCount(bytes, right, pageSize), 18);
}

// A tree of two leaves (k00..k17 | k18 | k19..k36) whose other leaf gets
// `extra` more items, then the one leaf loses one item.
struct RepairCase {
  int extra;
  int lent;  // 0 = merged
};

class IndexRepairTest : public IndexFileTest, public ::testing::WithParamInterface<RepairCase> {
 protected:
  void BuildTwoLeaves() {
    CreateIndexFile(index_, "R.K1", 6, false);
    for (int n = 0; n <= 36; ++n) Insert(Numbered(n), n + 1);
    IndexTreeCounters() = {};
  }
  // Item counts of the root's two (or one) children after closing.
  std::vector<int> LeafCounts() {
    CloseIndexFile(index_);
    const int pageSize = IndexPageSize(6);
    std::vector<uint8_t> bytes = FileBytes(Path("R.K1"));
    int32_t root = Int32At(bytes, 8);
    std::size_t base = static_cast<std::size_t>(root) * pageSize;
    if (Int32At(bytes, base + 1) == 0) return {bytes[base]};  // the root is the only leaf
    std::vector<int> counts = {PageCount(bytes, Int32At(bytes, base + 1), pageSize)};
    // A page with n items has n + 1 children: the leftmost in the page's head, the others in the
    // items, behind the 4-byte reference. 15 is the item size for a key length of 6: 4 + 4 + 7.
    for (int i = 0; i < bytes[base]; ++i)
      counts.push_back(PageCount(bytes, Int32At(bytes, base + 5 + i * 15 + 4), pageSize));
    return counts;
  }
};

// Without k00 the left leaf has 17 items and needs repair. Beside a sibling of 18, both leaves and
// the separator fit into one page, 17 + 1 + 18 = 36, and the root goes. A fuller sibling lends
// through the root instead: with 21, two items move and both leaves end at 19.
TEST_P(IndexRepairTest, RightSiblingLendsOrMerges) {
  BuildTwoLeaves();
  for (int i = 0; i < GetParam().extra; ++i) Insert(Numbered(37 + i), 50 + i);
  ASSERT_TRUE(Remove("k00"));
  ExpectSound();
  const TreeCounters& seen = IndexTreeCounters();
  int right = 18 + GetParam().extra;
  if (GetParam().lent == 0) {
    EXPECT_EQ(seen.mergesRight, 1);
    EXPECT_EQ(seen.rootCollapses, 1);
    EXPECT_EQ(LeafCounts(), std::vector<int>({36}));
  } else {
    EXPECT_EQ(seen.borrowRight[GetParam().lent], 1);
    EXPECT_EQ(LeafCounts(), std::vector<int>({17 + GetParam().lent, right - GetParam().lent}));
  }
}

TEST_P(IndexRepairTest, LastChildUsesItsLeftSibling) {
  BuildTwoLeaves();
  // k050, k051 and so on sort between k05 and k06, so the extra items land in the left leaf. The
  // right leaf, which has no sibling further right, stays at 18 until k36 goes.
  for (int i = 0; i < GetParam().extra; ++i) Insert("k05" + std::to_string(i), 50 + i);
  ASSERT_TRUE(Remove("k36"));
  ExpectSound();
  const TreeCounters& seen = IndexTreeCounters();
  int left = 18 + GetParam().extra;
  if (GetParam().lent == 0) {
    EXPECT_EQ(seen.mergesLeft, 1);
    EXPECT_EQ(LeafCounts(), std::vector<int>({36}));
  } else {
    EXPECT_EQ(seen.borrowLeft[GetParam().lent], 1);
    EXPECT_EQ(LeafCounts(), std::vector<int>({left - GetParam().lent, 17 + GetParam().lent}));
  }
}

// The sibling lends half of what it has above 18, rounded up: 1 or 2 extra items lend one, 3 or 4
// lend two. Afterwards the leaves differ by at most one item.
INSTANTIATE_TEST_SUITE_P(SiblingSizes, IndexRepairTest,
                         ::testing::Values(RepairCase{0, 0}, RepairCase{1, 1}, RepairCase{2, 1},
                                           RepairCase{3, 2}, RepairCase{4, 2}),
                         [](const auto& info) {
                           return "Sibling" + std::to_string(18 + info.param.extra);
                         });

TEST_F(IndexFileTest, FreedPagesAreReusedLastFreedFirst) {
  CreateIndexFile(index_, "F.K1", 4, false);
  Insert("only", 9);
  ASSERT_TRUE(Remove("only"));
  EXPECT_EQ(index_.root, 0);
  EXPECT_EQ(index_.file.firstFree, 1);
  Insert("again", 10);
  EXPECT_EQ(index_.root, 1);
  EXPECT_EQ(index_.file.freeCount, 0);
  // Two leaves and a root; a merge frees the right leaf (2), then the root (3).
  for (int n = 0; n <= 36; ++n) Insert(Numbered(n), n + 1);
  // The 38 keys now lie as 18 | k17 | 19. This removal makes the left leaf borrow one item, which
  // leaves 18 on both sides, so that the next removal has to merge.
  ASSERT_TRUE(Remove("again"));
  ASSERT_TRUE(Remove("k00"));
  EXPECT_EQ(index_.file.firstFree, 3);
  EXPECT_EQ(index_.file.freeCount, 2);
  ExpectSound();
  Insert(Numbered(37), 38);  // splits again: the new leaf takes 3, the new root 2
  EXPECT_EQ(index_.root, 2);
  EXPECT_EQ(index_.file.freeCount, 0);
  EXPECT_EQ(index_.file.firstFree, -1);
  EXPECT_EQ(index_.file.slotCount, 4);
  CloseIndexFile(index_);
  EXPECT_TRUE(CheckIndexFileAt("F.K1", 4, false).Ok());
}

TEST_F(IndexFileTest, DuplicatesOrderByReference) {
  CreateIndexFile(index_, "D.K1", 8, true);
  Insert("smith", 7);
  Insert("smith", 3);
  Insert("smith", 5);
  Insert("jones", 9);
  Insert("smith", 5);
  EXPECT_FALSE(LastOk);
  int32_t reference = 0;
  std::strcpy(key_, "smith");
  LookupKey(index_, reference, key_);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(reference, 3);
  EXPECT_EQ(Next(&reference), "smith");
  EXPECT_EQ(reference, 5);
  EXPECT_EQ(Next(&reference), "smith");
  EXPECT_EQ(reference, 7);
  EXPECT_EQ(Next(), "<none>");
  // With duplicates the reference picks the entry, so just this one goes. Asking for it again at
  // the end fails although other entries for smith remain.
  ASSERT_TRUE(Remove("smith", 5));
  ResetIndexPosition(index_);
  std::vector<int32_t> left;
  while (Next(&reference) != "<none>") left.push_back(reference);
  EXPECT_EQ(left, std::vector<int32_t>({9, 3, 7}));
  EXPECT_FALSE(Remove("smith", 5));
}

TEST_F(IndexFileTest, UniqueKeysRefuseASecondInsert) {
  CreateIndexFile(index_, "U.K1", 8, false);
  Insert("acme", 1);
  Insert("acme", 2);
  EXPECT_FALSE(LastOk);
  int32_t reference = 0;
  // In a unique index the key alone decides: 999 was never stored, yet the entry goes.
  ASSERT_TRUE(Remove("acme", 999));
  std::strcpy(key_, "acme");
  RemoveKey(index_, reference, key_);
  EXPECT_FALSE(LastOk);
}

TEST_F(IndexFileTest, RemoveReturnsTheStoredReference) {
  CreateIndexFile(index_, "U.K1", 8, false);
  Insert("acme", 41);
  int32_t reference = 0;
  std::strcpy(key_, "acme");
  RemoveKey(index_, reference, key_);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(reference, 41);
}

TEST_F(IndexFileTest, PositionsAfterSearches) {
  CreateIndexFile(index_, "P.K1", 10, false);
  for (const char* text : {"delta", "alpha", "charlie", "bravo"}) Insert(text, text[0]);
  EXPECT_EQ(Next(), "alpha");  // right after an insert: the first key
  int32_t reference = 0;
  // A failed lookup in this unique index stops on the last smaller key, bravo, so Next goes on to
  // charlie. A seek takes the first key at or above the text and fails past the end, from where
  // Prev reaches delta.
  std::strcpy(key_, "bz");
  LookupKey(index_, reference, key_);
  EXPECT_FALSE(LastOk);
  EXPECT_EQ(Next(), "charlie");
  std::strcpy(key_, "zulu");
  SeekKey(index_, reference, key_);
  EXPECT_FALSE(LastOk);
  EXPECT_EQ(Prev(), "delta");
  std::strcpy(key_, "b");
  SeekKey(index_, reference, key_);
  EXPECT_TRUE(LastOk);
  EXPECT_STREQ(key_, "bravo");
  EXPECT_EQ(reference, 'b');
  EXPECT_EQ(Prev(), "alpha");
  EXPECT_EQ(Prev(), "<none>");
  // Stepping off the front dropped the position, and without one Prev starts from the last key.
  EXPECT_EQ(Prev(), "delta");
}

TEST_F(IndexFileTest, LongKeysAreTruncatedInTheCallersBuffer) {
  CreateIndexFile(index_, "L.K1", 10, false);
  Insert("abcdefghij", 5);
  int32_t reference = 0;
  std::strcpy(key_, "abcdefghijKL");
  LookupKey(index_, reference, key_);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(reference, 5);
  EXPECT_STREQ(key_, "abcdefghij");
  // Cut to 10 bytes, this is the key already stored, so the insert is refused. The buffer is cut
  // all the same.
  Insert("abcdefghijXY", 6);
  EXPECT_FALSE(LastOk);
  EXPECT_STREQ(key_, "abcdefghij");
}

// As an unsigned byte 0xE9 is 233 and sorts after z, which is 122. As a signed char it would be
// -23 and come before z. The empty key is valid and sorts first.
TEST_F(IndexFileTest, KeysCompareAsUnsignedBytes) {
  CreateIndexFile(index_, "O.K1", 4, false);
  Insert("\xE9", 1);
  Insert("z", 2);
  Insert("", 3);
  Insert("zz", 4);
  EXPECT_EQ(Next(), "");
  EXPECT_EQ(Next(), "z");
  EXPECT_EQ(Next(), "zz");
  EXPECT_EQ(Next(), "\xE9");
}

}  // namespace
}  // namespace qv::testing
