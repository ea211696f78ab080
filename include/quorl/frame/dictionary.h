// quorl::Dictionary<T> is the keyed map of the object model: case-sensitive
// text keys, kept in insertion order. Adding a present key raises the
// duplicate-key error (457); Item of an absent key raises invalid argument (5).
//
// Thread-safety: none; a dictionary belongs to one thread.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorl/frame/error.h"
#include "quorl/frame/object.h"

namespace quorl {

template <class T>
class Dictionary : public Object {
 public:
  using value_type = std::pair<std::string, T>;
  const char* ClassName() const override { return "Dictionary"; }

  void Add(const std::string& key, T item) {
    auto [it, inserted] = index_.try_emplace(key, items_.size());
    if (!inserted) RaiseRuntime(errc::kDuplicateKey);
    items_.emplace_back(key, std::move(item));
  }
  const T& Item(const std::string& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) RaiseRuntime(errc::kInvalidArgument, key);
    return items_[it->second].second;
  }
  // Sets the item under the key, adding the key when absent.
  void Set(const std::string& key, T item) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      Add(key, std::move(item));
    } else {
      items_[it->second].second = std::move(item);
    }
  }
  bool Exists(const std::string& key) const { return index_.count(key) != 0; }
  void Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) RaiseRuntime(errc::kInvalidArgument, key);
    std::size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (auto& [k, p] : index_)
      if (p > pos) --p;
  }
  void RemoveAll() {
    items_.clear();
    index_.clear();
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
    index_.reserve(n);
  }

  auto begin() const { return items_.cbegin(); }
  auto end() const { return items_.cend(); }

 private:
  std::vector<value_type> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace quorl
