#include "roster/selection_order.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "quorl/frame/text.h"

namespace quorl::roster {

namespace {

// Upper case per code point through the C library's Unicode tables (the
// C.UTF-8 locale), ASCII alone when that locale is missing.
char32_t UpperCase(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::u16string SortKey(std::string_view text) {
  std::u16string key;
  key.reserve(text.size());
  bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : text) key.push_back(static_cast<char16_t>(UpperCase(static_cast<unsigned char>(c))));
    return key;
  }
  for (char32_t c : DecodeUtf8(text)) AppendUtf16(key, UpperCase(c));
  return key;
}

std::vector<uint32_t> FieldRanks(const std::vector<std::string_view>& texts) {
  // Distinct texts first: a roster repeats its names, courses and sections.
  std::unordered_map<std::string_view, uint32_t> distinct;
  std::vector<uint32_t> text_of(texts.size());
  std::vector<std::u16string> keys;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    auto [it, added] = distinct.try_emplace(texts[k], static_cast<uint32_t>(keys.size()));
    if (added) keys.push_back(SortKey(texts[k]));
    text_of[k] = it->second;
  }
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  std::vector<uint32_t> rank_of(keys.size());
  uint32_t rank = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && keys[order[k - 1]] < keys[order[k]]) ++rank;
    rank_of[order[k]] = rank;
  }
  std::vector<uint32_t> ranks(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) ranks[k] = rank_of[text_of[k]];
  return ranks;
}

std::vector<uint64_t> CombinedKeys(const std::vector<std::vector<uint32_t>>& fields) {
  const std::size_t n = fields.empty() ? 0 : fields[0].size();
  std::vector<uint64_t> keys(n, 0);
  // Ranks are below n, so three of them pack into 64 bits while n < 2^21.
  if (fields.size() <= 3 && n < (std::size_t{1} << 21)) {
    for (const auto& field : fields)
      for (std::size_t k = 0; k < n; ++k) keys[k] = (keys[k] << 21) | field[k];
    return keys;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto less = [&](std::size_t a, std::size_t b) {
    for (const auto& field : fields)
      if (field[a] != field[b]) return field[a] < field[b];
    return false;
  };
  std::sort(order.begin(), order.end(), less);
  uint64_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && less(order[k - 1], order[k])) ++rank;
    keys[order[k]] = rank;
  }
  return keys;
}

std::vector<std::size_t> SelectionExchangeOrder(const std::vector<uint64_t>& keys) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> at(n);  // at[p]: the element now at position p
  std::iota(at.begin(), at.end(), std::size_t{0});
  if (n < 2) return at;

  // key[p] is the key of the element now at position p; done[p] marks a
  // position whose element is final (and the padding past n).
  std::vector<uint64_t> key(keys);
  std::size_t size = 1;
  while (size < n) size <<= 1;
  std::vector<char> done(size + 1, 0);
  for (std::size_t p = n; p <= size; ++p) done[p] = 1;
  const std::size_t kPad = n;  // where the padding leaves point

  // a comes before b: not done, and a smaller key, or the same key earlier.
  auto better = [&](std::size_t a, std::size_t b) {
    if (done[a]) return false;
    if (done[b]) return true;
    return key[a] < key[b] || (key[a] == key[b] && a < b);
  };
  // tree[node] is the position of the first minimum of the node's range;
  // leaves sit at size + p.
  std::vector<std::size_t> tree(2 * size, kPad);
  for (std::size_t p = 0; p < n; ++p) tree[size + p] = p;
  auto pull = [&](std::size_t node) {
    std::size_t l = tree[2 * node], r = tree[2 * node + 1];
    tree[node] = better(r, l) ? r : l;
  };
  for (std::size_t node = size - 1; node >= 1; --node) pull(node);
  auto update = [&](std::size_t p) {
    for (std::size_t node = (size + p) / 2; node >= 1; node /= 2) pull(node);
  };

  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Positions before i are done, so the root is the first minimum of i..n.
    std::size_t m = tree[1];
    if (m != i) {
      std::swap(at[i], at[m]);
      key[m] = key[i];
      update(m);
    }
    done[i] = 1;
    update(i);
  }
  return at;
}

}  // namespace quorl::roster
