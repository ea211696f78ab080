// The hash index behind Collection and Dictionary: positions in the
// container's item vector, found by the hash of their key. The keys stay in
// the items; the index holds, per slot, a position and a part of its hash,
// in one flat table probed linearly, so adding a key allocates only when the
// table grows and a look-up touches one or two cache lines.
//
// Internal to the containers; not part of the object model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl::detail {

class KeyIndex {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};

  // The stored position whose key `equal(position)` accepts among those
  // filed under `hash`, or kNone.
  template <class Equal>
  std::size_t Find(std::size_t hash, Equal&& equal) const {
    if (size_ == 0) return kNone;
    const uint32_t tag = Tag(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.position == 0) return kNone;
      if (s.tag == tag && equal(std::size_t{s.position - 1})) return s.position - 1;
    }
  }

  // Files `position` under `hash` unless a stored key is equal to it:
  // returns the position now filed under that key and whether it is the
  // new one. `hash_of(p)` gives the hash of stored position p, for growth.
  template <class Equal, class HashOf>
  std::pair<std::size_t, bool> Insert(std::size_t hash, std::size_t position, Equal&& equal,
                                      HashOf&& hash_of) {
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow(size_ + 1, hash_of);
    const uint32_t tag = Tag(hash);
    std::size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.position == 0) break;
      if (s.tag == tag && equal(std::size_t{s.position - 1})) return {s.position - 1, false};
    }
    slots_[i] = Slot{Stored(position), tag};
    ++size_;
    return {position, true};
  }

  // Makes room for `n` keys without further growth.
  template <class HashOf>
  void Reserve(std::size_t n, HashOf&& hash_of) {
    if (n * 4 > slots_.size() * 3) Grow(n, hash_of);
  }

  // Refiles positions 0 .. count-1 from scratch; `hash_of(p, hash)` sets
  // the hash of position p and returns false when p has no key.
  template <class HashOfKeyed>
  void Rebuild(std::size_t count, HashOfKeyed&& hash_of) {
    std::size_t capacity = slots_.size() < 16 ? 16 : slots_.size();
    while (capacity * 3 < count * 4) capacity *= 2;
    if (capacity == slots_.size()) {
      std::fill(slots_.begin(), slots_.end(), Slot{});  // the table is reused
    } else {
      std::vector<Slot>(capacity).swap(slots_);
    }
    mask_ = capacity - 1;
    size_ = 0;
    for (std::size_t p = 0; p < count; ++p) {
      std::size_t hash;
      if (hash_of(p, hash)) Place(hash, p);
    }
  }

  void Clear() {
    slots_.clear();
    mask_ = 0;
    size_ = 0;
  }

 private:
  struct Slot {
    uint32_t position;  // position + 1; 0 marks a free slot
    uint32_t tag;       // the hash's upper half
  };

  static uint32_t Tag(std::size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
  static uint32_t Stored(std::size_t position) {
    if (position >= UINT32_MAX) RaiseRuntime(errc::kOverflow, "collection size");
    return static_cast<uint32_t>(position + 1);
  }

  void Place(std::size_t hash, std::size_t position) {
    std::size_t i = hash & mask_;
    while (slots_[i].position != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{Stored(position), Tag(hash)};
    ++size_;
  }

  // At least `n` keys at a load of three quarters at most.
  template <class HashOf>
  void Grow(std::size_t n, HashOf&& hash_of) {
    std::size_t capacity = 16;
    while (capacity * 3 < n * 4) capacity *= 2;
    if (capacity <= slots_.size()) return;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    size_ = 0;
    for (const Slot& s : old)
      if (s.position != 0) Place(hash_of(std::size_t{s.position - 1}), s.position - 1);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

inline std::size_t HashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The hash of FoldCase(key). An ASCII key of ordinary length is lowered into
// a buffer on the stack; any other key is folded in full.
inline std::size_t FoldedHash(std::string_view key) {
  char lowered[64];
  if (key.size() <= sizeof lowered) {
    std::size_t i = 0;
    for (; i < key.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(key[i]);
      if (c >= 0x80) break;
      lowered[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (i == key.size()) return HashText(std::string_view(lowered, i));
  }
  return HashText(FoldCase(key));
}

// FoldCase(a) == FoldCase(b); ASCII text is compared in place.
inline bool FoldedEqual(std::string_view a, std::string_view b) {
  auto ascii = [](std::string_view s) {
    for (char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  if (!ascii(a) || !ascii(b)) return FoldCase(a) == FoldCase(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace quorl::detail
