// CSV as spreadsheets write it (RFC 4180): records of fields separated by a
// delimiter (',' unless told), records ended by CR LF or LF, a field in
// double quotes holding delimiters, line ends and doubled quotes. A UTF-8
// byte order mark before the first record (a spreadsheet's "CSV UTF-8") is
// no part of it. Blank lines are no records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::tool {

struct CsvTable {
  std::vector<std::vector<std::string>> records;
  std::vector<std::size_t> lines;  // the line each record starts on (from 1)
  // Empty, or why the text is not CSV ("line 4: a quoted field is not
  // closed"); the records before the fault are kept.
  std::string error;
};

CsvTable ParseCsv(std::string_view text, char delimiter = ',');

// One record as CSV text with its line end: a field holding the delimiter, a
// quote or a line end is quoted, quotes doubled.
std::string CsvRecord(const std::vector<std::string>& fields, char delimiter = ',');

}  // namespace quorl::tool
