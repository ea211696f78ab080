/*
 * Covers the ordered collection whose items can be reached by position, counted from 1, or by an
 * optional key that ignores letter case. Most tests start from a fixture of three shared items and
 * check that order, count and key lookup still agree after additions and removals. Item and Remove
 * raise an error for a missing key or position, while Find, Exists and TryAdd report the outcome
 * through their result. The last test uses plain text as the item type to show that items need not
 * be pointers.
 */
#include "quorl/frame/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/error_assert.h"

namespace quorl {
namespace {

struct Thing : Object {
  explicit Thing(std::string n) : name(std::move(n)) {}
  const char* ClassName() const override { return "Thing"; }
  std::string name;
};
using ThingPtr = std::shared_ptr<Thing>;

const char* const kDuplicate = "This key is already associated with an element of this collection";

class CollectionTest : public ::testing::Test {
 protected:
  // Things "a", "b", "c" under the keys "KeyA", "KeyB", "KeyC".
  void SetUp() override {
    // Subtracting 32 turns a lower-case ASCII letter into its capital: 'a' is 97 and 'A' is 65, so
    // the first key is "KeyA". The same pointers go into things, which lets tests compare identity
    // later.
    for (const char* n : {"a", "b", "c"}) {
      things.push_back(std::make_shared<Thing>(n));
      coll.Add(things.back(), std::string("Key") + static_cast<char>(n[0] - 32));
    }
  }
  // Collects the names in iteration order, so one comparison checks both content and sequence.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& t : coll) out.push_back(t->name);
    return out;
  }
  Collection<ThingPtr> coll;
  std::vector<ThingPtr> things;
};

TEST_F(CollectionTest, PositionsStartAtOneAndIterateInOrder) {
  EXPECT_EQ(coll.Count(), 3);
  EXPECT_EQ(coll.Item(1)->name, "a");
  EXPECT_EQ(coll.Item(3)->name, "c");
  coll.Add(std::make_shared<Thing>("d"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // An item added without a key reports an empty text as its key.
  EXPECT_EQ(coll.KeyAt(4), "");
  EXPECT_EQ(coll.KeyAt(2), "KeyB");
}

// Folding has to handle letters beyond ASCII, which take several bytes in UTF-8; a byte-wise
// comparison of A to Z would miss the umlaut.
TEST_F(CollectionTest, KeysIgnoreLetterCaseIncludingNonAscii) {
  EXPECT_EQ(coll.Item("keyb")->name, "b");
  EXPECT_EQ(coll.Item("KEYC")->name, "c");
  EXPECT_TRUE(coll.Exists("kEyA"));
  coll.Add(std::make_shared<Thing>("umlaut"), "ÄBC");
  EXPECT_EQ(coll.Item("äbc")->name, "umlaut");
  EXPECT_TRUE(coll.Exists("ÄbC"));
  EXPECT_EQ(coll.Find("ÄBC")->name, "umlaut");
  EXPECT_EQ(coll.Find("nope"), nullptr);
}

TEST_F(CollectionTest, DuplicateKeyRaises457AndAddsNothing) {
  EXPECT_QUORL_ERROR(coll.Add(std::make_shared<Thing>("x"), "KeyA"), errc::kDuplicateKey, "Quorl",
                     kDuplicate);
  EXPECT_QUORL_ERROR(coll.Add(std::make_shared<Thing>("x"), "keya"), errc::kDuplicateKey, "Quorl",
                     kDuplicate);
  coll.Add(std::make_shared<Thing>("u"), "ÄBC");
  EXPECT_QUORL_ERROR(coll.Add(std::make_shared<Thing>("x"), "äbc"), errc::kDuplicateKey, "Quorl", kDuplicate);
  // The three items of the fixture plus "u" make four, so none of the refused additions left an
  // item behind.
  EXPECT_EQ(coll.Count(), 4);
}

TEST_F(CollectionTest, TryAddTellsWhetherItAddedAndNeverRaisesForADuplicate) {
  EXPECT_FALSE(coll.TryAdd(std::make_shared<Thing>("x"), "keyA"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  // The refused item must not replace the one already stored under the key.
  EXPECT_EQ(coll.Item("KeyA")->name, "a");
  EXPECT_TRUE(coll.TryAdd(std::make_shared<Thing>("d"), "KeyD"));
  EXPECT_EQ(coll.Item("keyd")->name, "d");
  EXPECT_EQ(coll.Count(), 4);
}

TEST_F(CollectionTest, MissingKeyRaises5AndBadPositionRaises9) {
  EXPECT_QUORL_ERROR(coll.Item("KeyZ"), errc::kInvalidArgument, "Quorl",
                     "Invalid procedure call or argument");
  EXPECT_QUORL_ERROR(coll.Remove("KeyZ"), errc::kInvalidArgument, "Quorl", "");
  // With three items the valid positions are 1 to 3, so these are the nearest values outside on
  // both sides and a negative one.
  for (long bad : {0L, 4L, -1L}) {
    EXPECT_QUORL_ERROR(coll.Item(bad), errc::kSubscriptOutOfRange, "Quorl", "Subscript out of range");
    EXPECT_QUORL_ERROR(coll.Remove(bad), errc::kSubscriptOutOfRange, "Quorl", "");
  }
  EXPECT_EQ(coll.Count(), 3);
}

// Removing position 1 moves b from 2 to 1 and c from 3 to 2, so whatever links keys to positions
// must move along. After "KeyA" is added again and "KeyB" removed, c is at 1 and a2 at 2, and both
// keys must still find their items.
TEST_F(CollectionTest, RemoveKeepsKeysPointingAtTheirItems) {
  coll.Remove(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(coll.Item("KeyB")->name, "b");
  EXPECT_EQ(coll.Item("KeyC")->name, "c");
  EXPECT_FALSE(coll.Exists("KeyA"));
  coll.Add(std::make_shared<Thing>("a2"), "keya");  // the removed key is free again
  coll.Remove("keyb");
  EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a2"}));
  EXPECT_EQ(coll.Item("KeyC")->name, "c");
  EXPECT_EQ(coll.Item("KeyA")->name, "a2");
  EXPECT_EQ(coll.Item(2)->name, "a2");
}

// An empty text given as a key is a real key: it can be looked up and clashes with itself.
// Removing that item by position must drop its key too, and the later removal at position 1 must
// still leave "KeyC" pointing at c.
TEST_F(CollectionTest, EmptyTextIsAKeyAndRemovingItKeepsTheIndexSound) {
  coll.Add(std::make_shared<Thing>("blank"), "");
  EXPECT_EQ(coll.Item("")->name, "blank");
  EXPECT_QUORL_ERROR(coll.Add(std::make_shared<Thing>("x"), ""), errc::kDuplicateKey, "Quorl", "");
  coll.Remove(4);
  EXPECT_FALSE(coll.Exists(""));
  coll.Remove(1);
  EXPECT_EQ(coll.Item("KeyC")->name, "c");
}

TEST_F(CollectionTest, ItemsAreSharedNotCopied) {
  Collection<ThingPtr> other;
  // The same object may sit in two collections under different keys; renaming it through one is
  // seen through the other, and clearing one does not end its life.
  other.Add(coll.Item(2), "b");
  coll.Item("KeyB")->name = "renamed";
  EXPECT_EQ(other.Item("B")->name, "renamed");
  EXPECT_EQ(other.Item(1).get(), things[1].get());
  coll.Clear();
  EXPECT_EQ(coll.Count(), 0);
  EXPECT_FALSE(coll.Exists("KeyB"));
  EXPECT_EQ(other.Item(1)->name, "renamed");  // still held by the other collection
}

TEST_F(CollectionTest, StandardAlgorithmsWalkTheItems) {
  // Checked at compile time: standard algorithms and ranges may go over the items more than once,
  // which a single-pass iterator would not permit.
  static_assert(std::forward_iterator<Collection<ThingPtr>::const_iterator>);
  auto b = std::find_if(coll.begin(), coll.end(), [](const ThingPtr& t) { return t->name == "b"; });
  ASSERT_NE(b, coll.end());
  EXPECT_EQ((*b)->name, "b");
  EXPECT_EQ(std::distance(coll.begin(), b), 1);
  EXPECT_EQ(std::count_if(coll.begin(), coll.end(), [](const ThingPtr& t) { return t->name != "a"; }), 2);
  std::vector<ThingPtr> copy(coll.begin(), coll.end());
  // Compares pointers, so it holds only if iteration yields the original objects in the order they
  // were added.
  EXPECT_EQ(copy, things);
  EXPECT_EQ(std::ranges::distance(coll), 3);
}

TEST(CollectionOfTextTest, HoldsTextItems) {
  Collection<std::string> texts;
  texts.Add("one", "1");
  texts.Add("two");
  EXPECT_EQ(texts.Item("1"), "one");
  EXPECT_EQ(texts.Item(2), "two");
  // For a missing key Find returns an empty item of the item type: an empty text here, a null
  // pointer for shared objects. With texts, Exists is what tells a missing key from a stored empty
  // text.
  EXPECT_EQ(texts.Find("9"), "");
}

}  // namespace
}  // namespace quorl
