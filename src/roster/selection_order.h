// The order that selection with exchange gives, computed in O(n log n).
//
// Selection with exchange visits positions 1 to n-1 in turn, finds the first
// element of the rest (that position included) with the smallest key, and
// exchanges it with the element at the position. Equal keys make the result
// depend on those exchanges (it is not stable), and hosts see that order, so
// it is reproduced exactly: a segment tree over the positions answers "the
// first minimum of positions i..n" in logarithmic time and the very same
// exchanges are applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::roster {

// The key a field is compared by: the text upper-cased code point by code
// point, as UTF-16 code units (compared by character code).
std::u16string SortKey(std::string_view text);

// `keys[k]` is the key of element k as a number: equal keys are equal
// numbers, a smaller key a smaller number. Returns the elements' final
// order: element result[p] ends at position p.
std::vector<std::size_t> SelectionExchangeOrder(const std::vector<uint64_t>& keys);

// The rank of each text by its SortKey: equal keys share a rank, ranks are
// dense from 0. Each distinct text is upper-cased once.
std::vector<uint32_t> FieldRanks(const std::vector<std::string_view>& texts);

// One number per element for the tuple of its ranks in up to three fields
// (fields[f][k] is element k's rank in field f), ordered field by field.
std::vector<uint64_t> CombinedKeys(const std::vector<std::vector<uint32_t>>& fields);

}  // namespace quorl::roster
