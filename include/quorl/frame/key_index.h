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
#include <cstring>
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

// Keys are handled eight bytes at a time: one 64-bit word of text, loaded
// without alignment.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t WordAt(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The word with A-Z lowered, for a word of ASCII bytes (no high bit set):
// adding 0x3F to a byte sets its high bit from 'A' up, adding 0x25 from
// '[' up, and no byte carries into the next.
inline std::uint64_t LowerAsciiWord(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t from_a = w + kOnes * (0x80 - 'A');
  const std::uint64_t past_z = w + kOnes * (0x80 - 'Z' - 1);
  return w | ((from_a & ~past_z & kHighBits) >> 2);  // 0x80 >> 2 is the case bit
}

inline char LowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

inline bool IsAsciiText(std::string_view s) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) high |= WordAt(s.data() + i);
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & kHighBits) == 0;
}

// The hash of FoldCase(key). An ASCII key of ordinary length is lowered into
// a buffer on the stack; any other key is folded in full.
inline std::size_t FoldedHash(std::string_view key) {
  char lowered[64];
  if (key.size() <= sizeof lowered) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
      const std::uint64_t w = WordAt(key.data() + i);
      high |= w;
      const std::uint64_t low = LowerAsciiWord(w);
      std::memcpy(lowered + i, &low, sizeof low);
    }
    for (; i < key.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(key[i]);
      high |= c;
      lowered[i] = LowerAscii(c);
    }
    if ((high & kHighBits) == 0) return HashText(std::string_view(lowered, key.size()));
  }
  return HashText(FoldCase(key));
}

// FoldCase(a) == FoldCase(b); ASCII text is compared in place.
inline bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    if (IsAsciiText(a) && IsAsciiText(b)) return false;
    return FoldCase(a) == FoldCase(b);
  }
  std::uint64_t high = 0;
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    const std::uint64_t x = WordAt(a.data() + i);
    const std::uint64_t y = WordAt(b.data() + i);
    high |= x | y;
    if (x != y) differ |= LowerAsciiWord(x) ^ LowerAsciiWord(y);
  }
  for (; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    high |= x | y;
    differ |= static_cast<unsigned char>(LowerAscii(x) ^ LowerAscii(y));
  }
  if ((high & kHighBits) != 0) return FoldCase(a) == FoldCase(b);
  return differ == 0;
}

}  // namespace quorl::detail
