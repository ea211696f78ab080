// quorl::Collection<T> is the ordered, 1-based collection of the object
// model. Items may carry a text key; keys are compared ignoring letter case
// (Unicode case folding) through a hash index, so lookups stay constant-time.
// Adding a key already present raises the duplicate-key error (457); a
// missing key or position raises invalid argument (5) or subscript out of
// range (9), as the automation collection does.
//
// Thread-safety: none; a collection belongs to one thread.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/key_index.h"
#include "quorl/frame/object.h"
#include "quorl/frame/text.h"

namespace quorl {

template <class T>
class Collection : public Object {
  struct Entry {
    T item;
    std::string key;
    std::size_t hash;  // of the folded key
    bool has_key;      // an item added under the empty key has one
  };

 public:
  const char* ClassName() const override { return "Collection"; }

  // Appends an item without a key.
  void Add(T item) { items_.push_back(Entry{std::move(item), std::string(), 0, false}); }
  // Appends an item under a key (the empty text is a key too); raises 457
  // when the key is present.
  void Add(T item, const std::string& key) {
    if (!TryAdd(std::move(item), key)) RaiseRuntime(errc::kDuplicateKey);
  }
  // Appends an item under a key unless the key is present; true when added,
  // false (and nothing changed) when the key was taken. For callers that
  // report a duplicate in their own terms.
  bool TryAdd(T item, const std::string& key) {
    const std::size_t hash = detail::FoldedHash(key);
    const std::size_t pos = items_.size();
    if (!index_.Insert(hash, pos, KeyEquals(key), HashAt()).second) return false;
    try {
      items_.push_back(Entry{std::move(item), key, hash, true});
    } catch (...) {
      Reindex();  // the index refers to the entry that could not be added
      throw;
    }
    return true;
  }

  // 1-based position; raises 9 outside 1..Count().
  const T& Item(long index) const { return items_[Position(index)].item; }
  const T& Item(int index) const { return Item(static_cast<long>(index)); }
  // Key lookup ignoring case; raises 5 when absent.
  const T& Item(const std::string& key) const { return items_[KeyPosition(key)].item; }
  const T& Item(const char* key) const { return Item(std::string(key)); }

  // The item under the key, or null (a default T) when absent.
  T Find(std::string_view key) const {
    const std::size_t pos = Lookup(key);
    return pos == detail::KeyIndex::kNone ? T() : items_[pos].item;
  }
  bool Exists(std::string_view key) const { return Lookup(key) != detail::KeyIndex::kNone; }
  // The key an item was added under (empty when none).
  const std::string& KeyAt(long index) const { return items_[Position(index)].key; }

  void Remove(long index) { Erase(Position(index)); }
  void Remove(int index) { Remove(static_cast<long>(index)); }
  void Remove(const std::string& key) { Erase(KeyPosition(key)); }
  void Remove(const char* key) { Remove(std::string(key)); }

  void Clear() {
    items_.clear();
    index_.Clear();
  }
  long Count() const { return static_cast<long>(items_.size()); }
  void Reserve(std::size_t n) {
    items_.reserve(n);
    index_.Reserve(n, HashAt());
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    explicit const_iterator(const void* p) : p_(static_cast<const Entry*>(p)) {}
    const T& operator*() const { return p_->item; }
    const T* operator->() const { return &p_->item; }
    const_iterator& operator++() {
      ++p_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++p_;
      return before;
    }
    bool operator==(const const_iterator& o) const { return p_ == o.p_; }
    bool operator!=(const const_iterator& o) const { return p_ != o.p_; }

   private:
    const Entry* p_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(items_.data()); }
  const_iterator end() const { return const_iterator(items_.data() + items_.size()); }

 private:
  std::size_t Position(long index) const {
    if (index < 1 || index > Count()) RaiseRuntime(errc::kSubscriptOutOfRange);
    return static_cast<std::size_t>(index - 1);
  }
  // Whether the key stored at a position equals `key` ignoring case.
  auto KeyEquals(std::string_view key) const {
    return [this, key](std::size_t pos) { return detail::FoldedEqual(items_[pos].key, key); };
  }
  auto HashAt() const {
    return [this](std::size_t pos) { return items_[pos].hash; };
  }
  std::size_t Lookup(std::string_view key) const {
    return index_.Find(detail::FoldedHash(key), KeyEquals(key));
  }
  std::size_t KeyPosition(const std::string& key) const {
    const std::size_t pos = Lookup(key);
    if (pos == detail::KeyIndex::kNone) RaiseRuntime(errc::kInvalidArgument);
    return pos;
  }
  void Erase(std::size_t pos) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    // The positions after it have moved down.
    Reindex();
  }
  void Reindex() {
    index_.Rebuild(items_.size(), [this](std::size_t p, std::size_t& hash) {
      hash = items_[p].hash;
      return items_[p].has_key;
    });
  }

  std::vector<Entry> items_;
  detail::KeyIndex index_;
};

}  // namespace quorl
