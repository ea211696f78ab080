// The hash index of Collection and Dictionary, checked against a plain
// model (a vector of entries searched linearly) through many adds, look-ups
// and removals, so that growth, refiling after a removal and the folding of
// keys are exercised together.
#include "quorl/frame/key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorl/frame/collection.h"
#include "quorl/frame/dictionary.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl {
namespace {

// A small deterministic generator, so that a failure repeats.
struct Lcg {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next(uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  }
};

// Keys drawn from a small alphabet, so that equal keys and keys equal but
// for letter case come up often. Some hold non-ASCII letters, among them
// ones whose folded form is shorter or longer in bytes (KELVIN SIGN folds
// to "k", LATIN SMALL LETTER LONG S to "s"); some are longer than any
// stack buffer of the index.
std::string RandomKey(Lcg& rng) {
  static const char* const kPieces[] = {
      "k", "K", "\xe2\x84\xaa", "s", "S", "\xc5\xbf", "\xc3\x84", "\xc3\xa4", "a", "B", "7", "-"};
  std::string key;
  const uint32_t length = rng.Next(8) == 0 ? 40 + rng.Next(40) : rng.Next(4);
  for (uint32_t i = 0; i < length; ++i) key += kPieces[rng.Next(std::size(kPieces))];
  return key;
}

// Keys are lowered and compared a word of eight bytes at a time: every pair
// of ASCII bytes, in every lane of the word and in the tail after it, folds
// and compares as FoldCase says.
TEST(KeyIndexTest, WordAtATimeFoldingAgreesWithFoldCaseForEveryAsciiPair) {
  for (std::size_t at = 0; at < 9; ++at) {
    for (int x = 0; x < 128; ++x) {
      std::string a(9, 'q');
      a[at] = static_cast<char>(x);
      ASSERT_EQ(detail::FoldedHash(a), detail::HashText(FoldCase(a))) << at << " " << x;
      for (int y = 0; y < 128; ++y) {
        std::string b(9, 'Q');
        b[at] = static_cast<char>(y);
        ASSERT_EQ(detail::FoldedEqual(a, b), FoldCase(a) == FoldCase(b)) << at << " " << x << " " << y;
      }
    }
  }
  // A byte past the ASCII range anywhere sends the whole key through FoldCase.
  EXPECT_TRUE(detail::FoldedEqual("ABCDEFGH\xc3\x84", "abcdefgh\xc3\xa4"));
  EXPECT_TRUE(
      detail::FoldedEqual("\xe2\x84\xaa"
                          "ABCDEFGH",
                          "kabcdefgh"));
  EXPECT_FALSE(detail::FoldedEqual("ABCDEFGHI", "abcdefghj"));
  EXPECT_EQ(detail::FoldedHash("ABCDEFGH\xc3\x84"), detail::FoldedHash("abcdefgh\xc3\xa4"));
}

TEST(KeyIndexTest, CollectionAgreesWithALinearModel) {
  Collection<int> coll;
  std::vector<std::pair<std::string, int>> model;  // keyed entries and unkeyed ones ("" key, -1 value)
  std::vector<bool> keyed;
  std::vector<std::string> folded;  // FoldCase of each model key
  auto find = [&](const std::string& key) -> long {
    const std::string f = FoldCase(key);
    for (std::size_t i = 0; i < model.size(); ++i)
      if (keyed[i] && folded[i] == f) return static_cast<long>(i);
    return -1;
  };
  Lcg rng;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = RandomKey(rng);
    switch (rng.Next(6)) {
      case 0:
      case 1: {  // add under a key
        const bool present = find(key) >= 0;
        try {
          coll.Add(step, key);
          EXPECT_FALSE(present) << key;
          model.emplace_back(key, step);
          keyed.push_back(true);
          folded.push_back(FoldCase(key));
        } catch (const Error& e) {
          EXPECT_TRUE(present) << key;
          EXPECT_EQ(e.Number(), errc::kDuplicateKey);
        }
        break;
      }
      case 2:  // add without a key
        coll.Add(step);
        model.emplace_back(std::string(), step);
        keyed.push_back(false);
        folded.emplace_back();
        break;
      case 3: {  // remove by key
        const long at = find(key);
        if (at < 0) break;
        coll.Remove(key);
        model.erase(model.begin() + at);
        keyed.erase(keyed.begin() + at);
        folded.erase(folded.begin() + at);
        break;
      }
      case 4:  // remove by position
        if (model.empty()) break;
        {
          const long at = static_cast<long>(rng.Next(static_cast<uint32_t>(model.size())));
          coll.Remove(at + 1);
          model.erase(model.begin() + at);
          keyed.erase(keyed.begin() + at);
          folded.erase(folded.begin() + at);
        }
        break;
      default: {  // look up
        const long at = find(key);
        ASSERT_EQ(coll.Exists(key), at >= 0) << key;
        if (at >= 0) {
          EXPECT_EQ(coll.Item(key), model[static_cast<std::size_t>(at)].second) << key;
        }
        break;
      }
    }
    ASSERT_EQ(coll.Count(), static_cast<long>(model.size()));
    if (step % 2000 == 0) coll.Reserve(model.size() + 5000);  // growth by Reserve as well as by Add
  }
  // Every entry is found under its key, at its position.
  for (std::size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(coll.Item(static_cast<long>(i + 1)), model[i].second);
    if (keyed[i]) {
      EXPECT_EQ(coll.Item(model[i].first), model[i].second) << model[i].first;
    }
  }
  coll.Clear();
  EXPECT_FALSE(coll.Exists("k"));
  coll.Add(1, "K");
  EXPECT_EQ(coll.Item("\xe2\x84\xaa"), 1);  // KELVIN SIGN, three bytes, folds like "k"
}

TEST(KeyIndexTest, DictionaryAgreesWithALinearModel) {
  Dictionary<int> dict;
  std::vector<std::pair<std::string, int>> model;
  auto find = [&](const std::string& key) -> long {
    for (std::size_t i = 0; i < model.size(); ++i)
      if (model[i].first == key) return static_cast<long>(i);
    return -1;
  };
  Lcg rng;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = RandomKey(rng);
    const long at = find(key);
    switch (rng.Next(5)) {
      case 0:
        if (at >= 0) {
          EXPECT_THROW(dict.Add(key, step), Error);
        } else {
          dict.Add(key, step);
          model.emplace_back(key, step);
        }
        break;
      case 1:
        dict.Set(key, step);
        if (at >= 0) {
          model[static_cast<std::size_t>(at)].second = step;
        } else {
          model.emplace_back(key, step);
        }
        break;
      case 2:
        if (at < 0) break;
        dict.Remove(key);
        model.erase(model.begin() + at);
        break;
      default:
        ASSERT_EQ(dict.Exists(key), at >= 0) << key;
        if (at >= 0) {
          EXPECT_EQ(dict.Item(key), model[static_cast<std::size_t>(at)].second);
        }
        break;
    }
    ASSERT_EQ(dict.Count(), static_cast<long>(model.size()));
  }
  std::vector<std::pair<std::string, int>> held(dict.begin(), dict.end());
  EXPECT_EQ(held, model);  // insertion order
}

}  // namespace
}  // namespace quorl
