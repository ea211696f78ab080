// What the tests that hold a load from the parser's events and a load from
// a DOM to the same objects compare: whether the document loaded, what was
// raised and what the object holds afterwards; and the documents every such
// test reads (its own cases and every fuzz seed).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorl/frame/error.h"

namespace quorl {

struct ReadingOutcome {
  bool loaded = false;
  std::string error;  // number, source and description of what was raised
  std::string state;  // what the object holds
};

inline std::string DescribeError(const Error& e) {
  return std::to_string(e.Number()) + " " + e.Source() + " " + e.Description();
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `cases`, then the text of every fuzz seed.
template <class Cases>
std::vector<std::string> CasesAndFuzzSeeds(const Cases& cases) {
  std::vector<std::string> documents(std::begin(cases), std::end(cases));
  for (const auto& seed : std::filesystem::directory_iterator(QUORL_FUZZ_CORPUS_DIR))
    documents.push_back(ReadWholeFile(seed.path()));
  return documents;
}

}  // namespace quorl
