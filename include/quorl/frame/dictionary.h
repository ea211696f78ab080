// quorl::Dictionary<T> is the keyed map of the object model: case-sensitive
// text keys, kept in insertion order. Adding a present key raises the
// duplicate-key error (457); Item of an absent key raises invalid argument (5).
//
// Thread-safety: none; a dictionary belongs to one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/key_index.h"
#include "quorl/frame/object.h"

namespace quorl {

template <class T>
class Dictionary : public Object {
 public:
  using value_type = std::pair<std::string, T>;
  const char* ClassName() const override { return "Dictionary"; }

  void Add(const std::string& key, T item) {
    const std::size_t pos = items_.size();
    if (!index_.Insert(detail::HashText(key), pos, KeyEquals(key), HashAt()).second)
      RaiseRuntime(errc::kDuplicateKey);
    try {
      items_.emplace_back(key, std::move(item));
    } catch (...) {
      Reindex();  // the index refers to the entry that could not be added
      throw;
    }
  }
  const T& Item(const std::string& key) const {
    const std::size_t pos = Lookup(key);
    if (pos == detail::KeyIndex::kNone) RaiseRuntime(errc::kInvalidArgument, key);
    return items_[pos].second;
  }
  // Sets the item under the key, adding the key when absent.
  void Set(const std::string& key, T item) {
    const std::size_t pos = Lookup(key);
    if (pos == detail::KeyIndex::kNone) {
      Add(key, std::move(item));
    } else {
      items_[pos].second = std::move(item);
    }
  }
  bool Exists(const std::string& key) const { return Lookup(key) != detail::KeyIndex::kNone; }
  void Remove(const std::string& key) {
    const std::size_t pos = Lookup(key);
    if (pos == detail::KeyIndex::kNone) RaiseRuntime(errc::kInvalidArgument, key);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    // The positions after it have moved down.
    Reindex();
  }
  void RemoveAll() {
    items_.clear();
    index_.Clear();
  }
  long Count() const { return static_cast<long>(items_.size()); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    keys.reserve(items_.size());
    for (const auto& e : items_) keys.push_back(e.first);
    return keys;
  }
  void Reserve(std::size_t n) {
    items_.reserve(n);
    index_.Reserve(n, HashAt());
  }

  auto begin() const { return items_.cbegin(); }
  auto end() const { return items_.cend(); }

 private:
  auto KeyEquals(std::string_view key) const {
    return [this, key](std::size_t pos) { return items_[pos].first == key; };
  }
  // Hashes are not stored: a key is hashed again when the index grows.
  auto HashAt() const {
    return [this](std::size_t pos) { return detail::HashText(items_[pos].first); };
  }
  std::size_t Lookup(const std::string& key) const {
    return index_.Find(detail::HashText(key), KeyEquals(key));
  }
  void Reindex() {
    index_.Rebuild(items_.size(), [this](std::size_t p, std::size_t& hash) {
      hash = detail::HashText(items_[p].first);
      return true;
    });
  }

  std::vector<value_type> items_;
  detail::KeyIndex index_;
};

}  // namespace quorl
