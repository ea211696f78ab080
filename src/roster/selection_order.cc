#include "roster/selection_order.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <limits>
#include <numeric>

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
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : text) key.push_back(static_cast<char16_t>(UpperCase(static_cast<unsigned char>(c))));
    return key;
  }
  for (char32_t c : DecodeUtf8(text)) AppendUtf16(key, UpperCase(c));
  return key;
}

std::vector<uint32_t> RanksOf(const std::vector<std::vector<std::u16string>>& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto less = [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
  std::sort(order.begin(), order.end(), less);
  std::vector<uint32_t> ranks(keys.size());
  uint32_t rank = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && less(order[k - 1], order[k])) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
}

std::vector<std::size_t> SelectionExchangeOrder(const std::vector<uint32_t>& ranks) {
  const std::size_t n = ranks.size();
  std::vector<std::size_t> at(n);  // at[p]: the element now at position p
  std::iota(at.begin(), at.end(), std::size_t{0});
  if (n < 2) return at;

  // A position whose element is final holds kDone, larger than every rank.
  constexpr uint64_t kDone = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> key(n);
  for (std::size_t p = 0; p < n; ++p) key[p] = ranks[p];

  // tree[node] is the position of the first minimum of the node's range;
  // leaves sit at size + p, padding leaves point at a kDone position.
  std::size_t size = 1;
  while (size < n) size <<= 1;
  const std::size_t kPad = n;  // a virtual position, always done
  auto key_at = [&](std::size_t p) { return p == kPad ? kDone : key[p]; };
  auto better = [&](std::size_t a, std::size_t b) {
    uint64_t ka = key_at(a), kb = key_at(b);
    return ka < kb || (ka == kb && a < b);
  };
  std::vector<std::size_t> tree(2 * size, kPad);
  for (std::size_t p = 0; p < n; ++p) tree[size + p] = p;
  for (std::size_t node = size - 1; node >= 1; --node) {
    std::size_t l = tree[2 * node], r = tree[2 * node + 1];
    tree[node] = better(r, l) ? r : l;
  }
  auto update = [&](std::size_t p) {
    for (std::size_t node = (size + p) / 2; node >= 1; node /= 2) {
      std::size_t l = tree[2 * node], r = tree[2 * node + 1];
      tree[node] = better(r, l) ? r : l;
    }
  };

  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Positions before i are done, so the root is the first minimum of i..n.
    std::size_t m = tree[1];
    if (m != i) {
      std::swap(at[i], at[m]);
      key[m] = key[i];
      update(m);
    }
    key[i] = kDone;
    update(i);
  }
  return at;
}

}  // namespace quorl::roster
