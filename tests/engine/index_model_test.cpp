// Long random runs of every key operation against an ordered-set model, with
// the integrity checker after every change and after close and reopen.
#include <cstring>
#include <optional>
#include <random>
#include <set>

#include "engine/checker.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

using Entry = std::pair<std::string, int32_t>;  // std::string orders bytes as unsigned

// One parameter of the suite: the key length K in bytes, and whether one key may be stored under
// several references.
struct ModelCase {
  int keyLength;
  bool allowDuplicates;
};

// Runs each operation on index_ and on model_, a set of (key, reference) pairs, and compares the
// two. cursor_ models the position that NextIndexKey and PrevIndexKey start from, so every
// operation must update it too. An ASSERT inside a helper leaves only that helper, which is why
// Run, Drain and the test ask HasFatalFailure before going on.
class IndexModelTest : public EngineTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    keyLength_ = GetParam().keyLength;
    duplicates_ = GetParam().allowDuplicates;
    // A fixed seed by default, so that the suite's coverage of every
    // split, borrow and merge does not depend on the draw; QV_MODEL_SEED picks
    // another seed, and QV_MODEL_SEED=random a fresh one, to explore.
    seed_ = 2026;
    if (const char* fixed = getenv("QV_MODEL_SEED"))
      seed_ = std::string(fixed) == "random" ? std::random_device{}()
                                             : static_cast<uint32_t>(std::stoul(fixed));
    std::printf("model seed %u (replay with QV_MODEL_SEED=%u)\n", seed_, seed_);
    rng_.seed(seed_);
    // RandomKey needs both keyLength_ and the seeded rng_, so the pool is filled only after those
    // are set. A replay with the same seed then draws the same keys.
    for (int i = 0; i < 40; ++i) keyPool_.push_back(RandomKey());
    // Zeroed so that EveryCaseSeen judges this parameter's run and not cases counted by an earlier
    // one.
    IndexTreeCounters() = {};
    CreateIndexFile(index_, "MODEL.K1", keyLength_, duplicates_);
    ASSERT_TRUE(LastOk);
  }

  void TearDown() override {
    if (index_.file.handle >= 0) CloseIndexFile(index_);
    EngineTest::TearDown();
  }

  // Lengths run from 0 to K+3, so empty and overlong keys turn up: with K = 10 a key may have 13
  // characters, of which the index keeps 10. The few letters give many shared prefixes, and the
  // bytes from 0x80 up show whether keys are ordered as unsigned.
  std::string RandomKey() {
    static const char kAlphabet[] = {'a', 'b', 'z', '\x80', '\xE9', '\xFF'};
    int length = std::uniform_int_distribution<int>(0, keyLength_ + 3)(rng_);
    // Each key uses only the first 3 to 6 letters of the alphabet, so some keys are made of a, b
    // and z alone.
    int letters = keyLength_ == 1 ? 6 : 3 + static_cast<int>(rng_() % 4);
    std::string key;
    for (int i = 0; i < length; ++i) key += kAlphabet[rng_() % letters];
    // Six letters would give one-byte keys only seven values with the empty key, too few to grow a
    // tree. Drawing 1 to 255 gives 256. Zero is left out because it would end the string.
    if (keyLength_ == 1 && length > 0) key[0] = static_cast<char>(1 + rng_() % 255);
    return key;
  }

  // A key, often one the index holds, sometimes a fresh one.
  std::string SomeKey() {
    if (!model_.empty() && rng_() % 2 == 0) {
      auto at = model_.begin();
      std::advance(at, rng_() % model_.size());
      return at->first;
    }
    // Drawing from 40 fixed keys makes equal keys pile up, so that runs of duplicates spread over
    // several entries.
    if (duplicates_) return keyPool_[rng_() % keyPool_.size()];
    return RandomKey();
  }

  // The tail of the tree sees the rare cases: the last child of a page can
  // only borrow from its left sibling.  `from`..`to` count back from the end.
  const Entry* EntryNearEnd(std::size_t from, std::size_t to) {
    // Null tells the caller to keep its own random key, as the model is still too small for the
    // range.
    if (model_.size() <= to) return nullptr;
    auto at = model_.end();
    // Steps back from+1 to `to` places from the end: 31 to 90 for (30, 90), and for (0, 30) the
    // last entry up to the thirtieth from last. The cast to a signed type comes before the minus,
    // since negating an unsigned count would wrap.
    std::advance(at, -static_cast<long>(from + rng_() % (to - from)) - 1);
    return &*at;
  }

  // With duplicates only 30 references exist, so exact repeats of a pair are common and the model
  // holds at most 40 * 30 = 1200 entries.
  int32_t SomeReference() {
    return duplicates_ ? 1 + static_cast<int32_t>(rng_() % 30)
                       : 1 + static_cast<int32_t>(rng_() % 1000000);
  }

  // The index compares and stores only the first K bytes, so the model must hold keys in the same
  // form.
  std::string Truncated(std::string key) const {
    if (static_cast<int>(key.size()) > keyLength_) key.resize(keyLength_);
    return key;
  }

  // A key buffer as callers pass it: the text, then room up to K+1 bytes.
  struct KeyBuffer {
    char bytes[kMaxKeyLength + 8] = {};
    explicit KeyBuffer(const std::string& text) {
      // Copies at most one byte less than the buffer, so the text stays terminated. A longer key
      // loses only characters beyond the K that count.
      std::strncpy(bytes, text.c_str(), sizeof bytes - 1);
    }
  };

  // The first entry whose key is at or above `key` (any reference).
  std::set<Entry>::iterator FirstAtOrAbove(const std::string& key) {
    // INT32_MIN sorts before every reference used here, so the search lands on the lowest
    // reference of an equal key.
    return model_.lower_bound({key, INT32_MIN});
  }

  void ExpectCurrent(bool ok, int32_t reference, const char* key, std::optional<Entry> expected,
                     const char* operation) {
    // Must be an ASSERT, to stop before a result is compared that does not exist. When nothing is
    // expected, the key and reference are not looked at.
    ASSERT_EQ(ok, expected.has_value()) << operation << " step " << step_;
    if (expected) {
      EXPECT_EQ(key, expected->first) << operation << " step " << step_;
      EXPECT_EQ(reference, expected->second) << operation << " step " << step_;
    }
  }

  void DoInsert(bool nearEnd) {
    std::string key = SomeKey();
    int32_t reference = SomeReference();
    if (const Entry* neighbour = nearEnd ? EntryNearEnd(30, 90) : nullptr) {
      // Appending text gives a key that sorts at or after its neighbour. If the neighbour already
      // has K characters, the cut gives the same key back and the insert must be refused.
      key = duplicates_ ? neighbour->first : neighbour->first + RandomKey();
    }
    KeyBuffer buffer(key);
    InsertKey(index_, reference, buffer.bytes);
    key = Truncated(key);
    // The insert cuts the caller's buffer to K bytes in place, also when it then refuses the key.
    ASSERT_EQ(buffer.bytes, key);
    auto at = FirstAtOrAbove(key);
    // With ("ab", 3) stored, ("ab", 7) is a new entry if duplicates are allowed, and is refused if
    // they are not.
    bool present = duplicates_ ? model_.count({key, reference}) != 0
                               : (at != model_.end() && at->first == key);
    ASSERT_EQ(LastOk, !present) << "insert step " << step_;
    if (!present) model_.insert({key, reference});
    // A change to the tree leaves no current entry, so the next step forward is expected to give
    // the first entry and a step back the last.
    cursor_.reset();
    CheckTree();
  }

  void DoRemove(bool nearEnd) {
    std::string key = Truncated(SomeKey());
    int32_t reference = SomeReference();
    if (const Entry* victim = nearEnd ? EntryNearEnd(0, 30) : nullptr) {
      key = victim->first;
      reference = victim->second;
    }
    // A random reference would often miss, so half the time the lowest one stored under the key is
    // taken, which makes the removal succeed.
    if (duplicates_ && !model_.empty() && rng_() % 2 == 0) {
      auto at = FirstAtOrAbove(key);
      if (at != model_.end() && at->first == key) reference = at->second;
    }
    KeyBuffer buffer(key);
    int32_t removed = reference;
    // The reference goes both ways. With duplicates it selects the entry; with unique keys the key
    // alone decides, and the stored reference must come back in place of the random one passed in.
    RemoveKey(index_, removed, buffer.bytes);
    std::set<Entry>::iterator victim = model_.end();
    if (duplicates_) {
      victim = model_.find({key, reference});
    } else {
      auto at = FirstAtOrAbove(key);
      if (at != model_.end() && at->first == key) victim = at;
    }
    ASSERT_EQ(LastOk, victim != model_.end()) << "remove step " << step_;
    if (victim != model_.end()) {
      EXPECT_EQ(removed, victim->second) << "remove step " << step_;
      model_.erase(victim);
    }
    cursor_.reset();
    CheckTree();
  }

  void DoLookup() {
    std::string key = Truncated(SomeKey());
    KeyBuffer buffer(key);
    // No entry has a negative reference, so a value left unset shows up in the comparison.
    int32_t reference = -7;
    LookupKey(index_, reference, buffer.bytes);
    auto at = FirstAtOrAbove(key);
    bool found = at != model_.end() && at->first == key;
    ASSERT_EQ(LastOk, found) << "lookup step " << step_;
    if (found) {
      EXPECT_EQ(reference, at->second) << "lookup step " << step_;
      cursor_ = *at;
    } else if (duplicates_) {
      // The search stepped on to the next entry.
      cursor_ = at == model_.end() ? std::nullopt : std::optional<Entry>(*at);
    } else {
      // Positioned on the last smaller entry, so that Next gives the next greater.
      cursor_ = at == model_.begin() ? std::nullopt : std::optional<Entry>(*std::prev(at));
    }
  }

  void DoSeek() {
    std::string key = SomeKey();
    // The added letters make keys that are often absent, so that the seek has to stop on the next
    // greater one. On a key already K long they are cut off again.
    if (rng_() % 4 == 0) key += "zz";
    KeyBuffer buffer(key);
    int32_t reference = -7;
    SeekKey(index_, reference, buffer.bytes);
    auto at = FirstAtOrAbove(Truncated(key));
    std::optional<Entry> expected;
    if (at != model_.end()) expected = *at;
    ExpectCurrent(LastOk, reference, buffer.bytes, expected, "seek");
    cursor_ = expected;
  }

  void DoStep(bool forward) {
    char key[kMaxKeyLength + 1] = {};
    int32_t reference = -7;
    std::optional<Entry> expected;
    if (forward) {
      // The bounds compare whole pairs, so stepping moves through the references of one key before
      // going on to the next key.
      auto at = cursor_ ? model_.upper_bound(*cursor_) : model_.begin();
      if (at != model_.end()) expected = *at;
      NextIndexKey(index_, reference, key);
    } else {
      auto at = cursor_ ? model_.lower_bound(*cursor_) : model_.end();
      if (at != model_.begin()) expected = *std::prev(at);
      PrevIndexKey(index_, reference, key);
    }
    ExpectCurrent(LastOk, reference, key, expected, forward ? "next" : "prev");
    // Stepping off either end leaves no position: after a failed Next on the last entry, another
    // Next starts again at the first.
    cursor_ = expected;
  }

  void CheckTree() {
    CheckResult result = CheckOpenIndex(index_);
    ASSERT_TRUE(result.Ok()) << "step " << step_ << ": " << result.problems.front();
    // The sizes must agree before the walk, or `expected` could run past the end of the model.
    ASSERT_EQ(result.entries.size(), model_.size()) << "step " << step_;
    auto expected = model_.begin();
    for (const auto& [reference, key] : result.entries) {
      ASSERT_EQ(key, expected->first) << "step " << step_;
      ASSERT_EQ(reference, expected->second) << "step " << step_;
      ++expected;
    }
  }

  void Reopen() {
    CloseIndexFile(index_);
    // Reads the file while it is closed, so changes that never reached the disk cannot hide behind
    // pages still held in memory.
    CheckResult onDisk = CheckIndexFileAt("MODEL.K1", keyLength_, duplicates_);
    ASSERT_TRUE(onDisk.Ok()) << "after close, step " << step_ << ": " << onDisk.problems.front();
    ASSERT_EQ(onDisk.entries.size(), model_.size());
    OpenIndexFile(index_, "MODEL.K1", keyLength_, duplicates_);
    ASSERT_TRUE(LastOk);
    cursor_.reset();
    CheckTree();
  }

  // Grows the tree in the first half of the steps and drains it in the
  // second; with `tailHeavy` half the changes crowd the end of the tree.
  void Run(int steps, bool tailHeavy) {
    for (int i = 0; i < steps; ++i, ++step_) {
      bool growing = i < steps / 2;
      int roll = static_cast<int>(rng_() % 100);
      // Out of 100 rolls, growing gives 55 inserts, 20 removes, 6 lookups, 6 seeks, 7 steps
      // forward and 6 back. Draining gives 20 inserts and 60 removes, which leaves only 1 step
      // back.
      int inserts = growing ? 55 : 20, removes = growing ? 20 : 60;
      bool nearEnd = tailHeavy && rng_() % 2 == 0;
      if (roll < inserts)
        DoInsert(nearEnd);
      else if (roll < inserts + removes)
        DoRemove(nearEnd);
      else if (roll < inserts + removes + 6)
        DoLookup();
      else if (roll < inserts + removes + 12)
        DoSeek();
      else if (roll < inserts + removes + 19)
        DoStep(true);
      else
        DoStep(false);
      if (HasFatalFailure()) return;
      // step_ counts on through all rounds, so the reopen falls at steps 699, 1399 and so on, at
      // varying sizes of the tree.
      if (step_ % 700 == 699) Reopen();
      if (HasFatalFailure()) return;
    }
  }

  bool EveryCaseSeen() const {
    const TreeCounters& seen = IndexTreeCounters();
    return seen.rootSplits > 1 && seen.splitsLow > 0 && seen.splitsMiddle > 0 &&
           seen.splitsHigh > 0 && seen.borrowRight[1] > 0 && seen.borrowRight[2] > 0 &&
           seen.borrowLeft[1] > 0 && seen.borrowLeft[2] > 0 && seen.mergesRight > 0 &&
           seen.mergesLeft > 0 && seen.rootCollapses > 0;
  }

  // Drains the index completely: it is empty again afterwards.
  void Drain() {
    while (!model_.empty() && !HasFatalFailure()) {
      // A copy, because the entry is erased from the model while its key is still in use. Taking
      // the smallest each time empties the tree from its left edge.
      Entry victim = *model_.begin();
      KeyBuffer buffer(victim.first);
      int32_t reference = victim.second;
      RemoveKey(index_, reference, buffer.bytes);
      ASSERT_TRUE(LastOk);
      model_.erase(model_.begin());
      CheckTree();
    }
    Reopen();
    EXPECT_EQ(index_.root, 0);
  }

  int keyLength_ = 10;
  bool duplicates_ = false;
  uint32_t seed_ = 0;
  std::mt19937 rng_;
  std::vector<std::string> keyPool_;
  std::set<Entry> model_;
  // Empty means no position, which is before the first entry for Next and after the last for Prev.
  std::optional<Entry> cursor_;
  IndexFile index_;
  int step_ = 0;
};

TEST_P(IndexModelTest, RandomOperationsMatchTheModel) {
  // Rounds until every rebalancing case has happened (a few usually do).
  // The middle split is rare: enough rounds that a random seed meets it.
  for (int round = 0; round < 40 && !EveryCaseSeen(); ++round) {
    Run(3000, round % 2 == 1);
    if (HasFatalFailure()) return;
  }
  Drain();
  if (HasFatalFailure()) return;
  const TreeCounters& seen = IndexTreeCounters();
  // The conditions of EveryCaseSeen again, one by one, so that a failure names the missing case. A
  // counter added there belongs here too.
  EXPECT_GT(seen.rootSplits, 1);
  EXPECT_GT(seen.splitsLow, 0);
  EXPECT_GT(seen.splitsMiddle, 0);
  EXPECT_GT(seen.splitsHigh, 0);
  EXPECT_GT(seen.borrowRight[1], 0);
  EXPECT_GT(seen.borrowRight[2], 0);
  EXPECT_GT(seen.borrowLeft[1], 0);
  EXPECT_GT(seen.borrowLeft[2], 0);
  EXPECT_GT(seen.mergesRight, 0);
  EXPECT_GT(seen.mergesLeft, 0);
  EXPECT_GT(seen.rootCollapses, 0);
  std::printf("seed %u: %ld/%ld/%ld splits, borrows right %ld+%ld left %ld+%ld, merges %ld/%ld\n",
              seed_, seen.splitsLow, seen.splitsMiddle, seen.splitsHigh, seen.borrowRight[1],
              seen.borrowRight[2], seen.borrowLeft[1], seen.borrowLeft[2], seen.mergesRight,
              seen.mergesLeft);
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, IndexModelTest,
                         ::testing::Values(ModelCase{1, false}, ModelCase{1, true},
                                           ModelCase{10, false}, ModelCase{10, true},
                                           ModelCase{41, false}, ModelCase{41, true}),
                         [](const auto& info) {
                           // Gives names such as Key10Unique. GoogleTest requires them to be
                           // distinct and free of punctuation.
                           return "Key" + std::to_string(info.param.keyLength) +
                                  (info.param.allowDuplicates ? "Duplicates" : "Unique");
                         });

}  // namespace
}  // namespace qv::testing
