/*
 * Reads delimited text into records in a single pass and writes one record back as text with the
 * same quoting rules. ParseCsv builds the current field and record in locals and moves them into
 * the table at each unquoted line end. CsvRecord quotes a field only when its content would
 * otherwise be read as structure.
 */
#include "csv.h"

namespace quorl::tool {

CsvTable ParseCsv(std::string_view text, char delimiter) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CsvTable table;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;  // inside a quoted field
  bool any = false;     // the record has a field or a delimiter so far
  std::size_t line = 1, record_line = 1, quote_line = 0;
  auto end_record = [&] {
    record.push_back(std::move(field));
    field.clear();
    if (any) {
      table.records.push_back(std::move(record));
      table.lines.push_back(record_line);
    }
    record.clear();
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Has to come before the closing-quote test: in "a""b" the pair adds one quote and the field
      // reads a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"') {
      // Opening a quote marks the record as present, so a line holding just "" is a record with
      // one empty field, while a blank line is dropped.
      quoted = any = true;
      quote_line = line;
    } else if (c == delimiter) {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      end_record();
      record_line = ++line;
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted) {
    table.error = "line " + std::to_string(quote_line) + ": a quoted field is not closed";
    return table;
  }
  // The last record may lack a line end.
  if (any) end_record();
  return table;
}

std::string CsvRecord(const std::vector<std::string>& fields, char delimiter) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += delimiter;
    const std::string& f = fields[i];
    if (f.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out + "\n";
}

}  // namespace quorl::tool
