// The tool's CSV reader and writer over a table of texts: quoting, line
// ends, the byte order mark, delimiters, blank lines and an unclosed quote.
#include "tools/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.h"

namespace {

using quorl::tool::CsvRecord;
using quorl::tool::ParseCsv;
using Records = std::vector<std::vector<std::string>>;

// One text and all that ParseCsv must make of it. `records` and `lines` run in parallel: lines[i]
// is the line, counted from 1, on which records[i] starts. An empty `error` means the text must
// parse without complaint.
struct CsvCase {
  // Becomes the suffix of the test's name through ParamName, so it must be unique in the table and
  // hold only letters, digits and underscores.
  const char* name;
  std::string text;
  char delimiter;
  Records records;
  std::vector<std::size_t> lines;
  std::string error;
};

class CsvRead : public ::testing::TestWithParam<CsvCase> {};

// Compares all three results in every case, so a failing text also fixes which records are kept
// from before the error.
TEST_P(CsvRead, GivesTheRecordsAndTheirLines) {
  const CsvCase& c = GetParam();
  auto table = ParseCsv(c.text, c.delimiter);
  EXPECT_EQ(table.records, c.records);
  EXPECT_EQ(table.lines, c.lines);
  EXPECT_EQ(table.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CsvRead,
    ::testing::Values(CsvCase{"Plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}, ""},
                      CsvCase{
                          "CrLfAndNoFinalLineEnd", "a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}, ""},
                      CsvCase{"ByteOrderMark",
                              "\xEF\xBB\xBFStudentID,LastName\nS1,Lee\n",
                              ',',
                              {{"StudentID", "LastName"}, {"S1", "Lee"}},
                              {1, 2},
                              ""},
                      CsvCase{"QuotedDelimiterQuoteAndLineEnd",
                              "a\n\"Lee, Jr\"\n\"O\"\"Neil\"\n\"two\nlines\"\nz\n",
                              ',',
                              {{"a"}, {"Lee, Jr"}, {"O\"Neil"}, {"two\nlines"}, {"z"}},
                              {1, 2, 3, 4, 6},
                              ""},
                      CsvCase{"Semicolons", "a;b,c\n1;2,3\n", ';', {{"a", "b,c"}, {"1", "2,3"}}, {1, 2}, ""},
                      CsvCase{"EmptyFieldsAndBlankLines",
                              "a,b\n\n,\n\r\nx,\n",
                              ',',
                              {{"a", "b"}, {"", ""}, {"x", ""}},
                              {1, 3, 5},
                              ""},
                      CsvCase{"UnclosedQuote",
                              "a\nb\n\"open\n",
                              ',',
                              {{"a"}, {"b"}},
                              {1, 2},
                              "line 3: a quoted field is not closed"}),
    quorl::ParamName());

TEST(CsvWrite, QuotesOnlyWhatNeedsIt) {
  // Neither a space nor an empty field calls for quotes.
  EXPECT_EQ(CsvRecord({"a", "b c", ""}), "a,b c,\n");
  EXPECT_EQ(CsvRecord({"Lee, Jr", "O\"Neil", "x\ny"}), "\"Lee, Jr\",\"O\"\"Neil\",\"x\ny\"\n");
  // The delimiter in use decides: with a semicolon, a;b is quoted and c,d stays bare.
  EXPECT_EQ(CsvRecord({"a;b", "c,d"}, ';'), "\"a;b\";c,d\n");
  // What is written reads back as it was.
  const std::vector<std::string> fields{"x", "\"q\"", "a,b", "l1\r\nl2", ""};
  // The fields cover a quote, the delimiter, a CR LF that must survive unchanged and an empty last
  // field.
  EXPECT_EQ(ParseCsv(CsvRecord(fields)).records, Records{fields});
}

}  // namespace
