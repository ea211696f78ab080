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
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/object.h"
#include "quorl/frame/text.h"

namespace quorl {

template <class T>
class Collection : public Object {
  struct Entry {
    T item;
    std::string key;
    bool has_key;  // an item added under the empty key has one
  };

 public:
  const char* ClassName() const override { return "Collection"; }

  // Appends an item without a key.
  void Add(T item) { items_.push_back(Entry{std::move(item), std::string(), false}); }
  // Appends an item under a key (the empty text is a key too); raises 457
  // when the key is present.
  void Add(T item, const std::string& key) {
    std::string folded = FoldCase(key);
    auto [it, inserted] = index_.try_emplace(std::move(folded), items_.size());
    if (!inserted) RaiseRuntime(errc::kDuplicateKey);
    items_.push_back(Entry{std::move(item), key, true});
  }

  // 1-based position; raises 9 outside 1..Count().
  const T& Item(long index) const { return items_[Position(index)].item; }
  const T& Item(int index) const { return Item(static_cast<long>(index)); }
  // Key lookup ignoring case; raises 5 when absent.
  const T& Item(const std::string& key) const { return items_[KeyPosition(key)].item; }
  const T& Item(const char* key) const { return Item(std::string(key)); }

  // The item under the key, or null (a default T) when absent.
  T Find(const std::string& key) const {
    auto it = index_.find(FoldCase(key));
    return it == index_.end() ? T() : items_[it->second].item;
  }
  bool Exists(const std::string& key) const { return index_.count(FoldCase(key)) != 0; }
  // The key an item was added under (empty when none).
  const std::string& KeyAt(long index) const { return items_[Position(index)].key; }

  void Remove(long index) { Erase(Position(index)); }
  void Remove(int index) { Remove(static_cast<long>(index)); }
  void Remove(const std::string& key) { Erase(KeyPosition(key)); }
  void Remove(const char* key) { Remove(std::string(key)); }

  void Clear() {
    items_.clear();
    index_.clear();
  }
  long Count() const { return static_cast<long>(items_.size()); }
  void Reserve(std::size_t n) {
    items_.reserve(n);
    index_.reserve(n);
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
  std::size_t KeyPosition(const std::string& key) const {
    auto it = index_.find(FoldCase(key));
    if (it == index_.end()) RaiseRuntime(errc::kInvalidArgument);
    return it->second;
  }
  void Erase(std::size_t pos) {
    if (items_[pos].has_key) index_.erase(FoldCase(items_[pos].key));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (auto& [k, p] : index_)
      if (p > pos) --p;
  }

  std::vector<Entry> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace quorl
