// A hash table of 64-bit keys to pointers, for the record cache: one flat
// array probed linearly, so that a look-up touches one or two cache lines
// where a node-based table follows a chain of pointers.  The table never
// owns what it points to.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace qv {

template <typename Value>
class FlatTable {
 public:
  Value* Find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = Home(key);; at = Next(at)) {
      const Slot& slot = slots_[at];
      if (slot.value == nullptr) return nullptr;
      if (slot.key == key) return slot.value;
    }
  }

  // REQUIRES: `key` is not in the table, `value` is not null.
  void Insert(uint64_t key, Value* value) {
    assert(value != nullptr);
    if ((count_ + 1) * 10 > slots_.size() * 7) Grow();
    std::size_t at = Home(key);
    while (slots_[at].value != nullptr) at = Next(at);
    slots_[at] = Slot{key, value};
    ++count_;
  }

  void Erase(uint64_t key) {
    if (slots_.empty()) return;
    std::size_t at = Home(key);
    while (slots_[at].value != nullptr && slots_[at].key != key) at = Next(at);
    if (slots_[at].value == nullptr) return;
    // Later keys of the same probe sequence move up into the gap, so that
    // every key stays reachable from its home slot without markers.
    std::size_t gap = at;
    for (std::size_t next = Next(gap); slots_[next].value != nullptr; next = Next(next)) {
      std::size_t home = Home(slots_[next].key);
      bool homeAfterGap = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
      if (homeAfterGap) continue;
      slots_[gap] = slots_[next];
      gap = next;
    }
    slots_[gap] = Slot{};
    --count_;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
    shift_ = 64;
  }

  std::size_t Count() const { return count_; }

 private:
  struct Slot {
    uint64_t key = 0;
    Value* value = nullptr;  // null: free
  };

  // Fibonacci hashing: the top bits of the product spread neighbouring
  // offsets of one file over the table.
  std::size_t Home(uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t Next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    std::size_t size = old.empty() ? 64 : old.size() * 2;
    slots_.assign(size, Slot{});
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    count_ = 0;
    for (const Slot& slot : old)
      if (slot.value != nullptr) Insert(slot.key, slot.value);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace qv
