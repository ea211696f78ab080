/*
 * Tests a map that keeps insertion order and, unlike Collection, tells keys apart by letter case.
 * Lookup by key must stay right while removals shift the entries behind the removed one.
 */
#include "quorl/frame/dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_assert.h"

namespace quorl {
namespace {

TEST(DictionaryTest, KeysAreCaseSensitiveAndKeepInsertionOrder) {
  Dictionary<int> d;
  d.Add("b", 1);
  d.Add("B", 2);
  d.Add("a", 3);
  EXPECT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Item("b"), 1);
  EXPECT_EQ(d.Item("B"), 2);
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "B", "a"}));
  std::vector<int> items;
  for (const auto& [key, item] : d) items.push_back(item);
  EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
}

TEST(DictionaryTest, DuplicateKeyRaises457AndMissingKeyRaises5) {
  Dictionary<int> d;
  d.Add("step1", 1);
  EXPECT_QUORL_ERROR(d.Add("step1", 2), errc::kDuplicateKey, "Quorl",
                     "This key is already associated with an element of this collection");
  EXPECT_EQ(d.Item("step1"), 1);
  // The message names the missing key as it was asked for.
  EXPECT_QUORL_ERROR(d.Item("STEP1"), errc::kInvalidArgument, "Quorl",
                     "Invalid procedure call or argument: STEP1");
  EXPECT_QUORL_ERROR(d.Remove("x"), errc::kInvalidArgument, "Quorl", "");
}

TEST(DictionaryTest, RemoveAndSetKeepTheIndexSound) {
  Dictionary<std::string> d;
  for (const char* k : {"k1", "k2", "k3"}) d.Add(k, std::string("v") + k);
  // Taking out the first entry moves the other two forward, so their lookups must follow.
  d.Remove("k1");
  EXPECT_EQ(d.Item("k2"), "vk2");
  EXPECT_EQ(d.Item("k3"), "vk3");
  EXPECT_FALSE(d.Exists("k1"));
  // Set replaces an existing item in place but appends an absent key. So "k3" keeps its position,
  // and "k1", removed earlier, returns at the end.
  d.Set("k3", "new");
  d.Set("k1", "back");
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"k2", "k3", "k1"}));
  EXPECT_EQ(d.Item("k3"), "new");
  d.RemoveAll();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_FALSE(d.Exists("k2"));
}

}  // namespace
}  // namespace quorl
