#include "exchange/csv.h"

#include "exchange/text_encoding.h"

namespace qv {

namespace {

char DetectSeparator(std::string_view text) {
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return commas == 0 && semicolons > 0 ? ';' : ',';
}

bool RowIsBlank(const CsvRow& row) { return row.fields.size() == 1 && row.fields[0].empty(); }

}  // namespace

bool ReadCsv(std::string_view text, std::vector<CsvRow>& rows, CsvProblem& problem) {
  rows.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (const std::size_t bad = FindInvalidUtf8(text); bad != kValidUtf8) {
    int line = 1;
    for (std::size_t i = 0; i < bad; ++i) line += text[i] == '\n';
    problem = {line, "invalid UTF-8 (give the file's character set with --charset)"};
    return false;
  }
  const char separator = DetectSeparator(text);
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    std::string field;
    bool rowDone = false;
    while (!rowDone) {
      field.clear();
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            problem = {opened, "a quoted field opened here never ends (unbalanced quotes)"};
            return false;
          }
          const char c = text[i++];
          if (c == '\0') {
            problem = {line, "NUL byte: not a text file"};
            return false;
          }
          if (c == '\n') ++line;
          // A line end inside a field is kept as LF, whichever the file uses.
          if (c == '\r' && i < text.size() && text[i] == '\n') continue;
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          field += c;
          if (field.size() > kMaxCsvFieldLength) {
            problem = {opened,
                       "field longer than " + std::to_string(kMaxCsvFieldLength) + " bytes"};
            return false;
          }
        }
        // After the closing quote: the separator, the line end or the end.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] != separator && text[i] != '\n') {
          problem = {line, "text after the closing quote of a field"};
          return false;
        }
      } else {
        while (i < text.size() && text[i] != separator && text[i] != '\n') {
          const char c = text[i++];
          if (c == '"') {
            problem = {line, "a quote inside a field that does not start with one"};
            return false;
          }
          if (c == '\0') {
            problem = {line, "NUL byte: not a text file"};
            return false;
          }
          if (c == '\r' && (i == text.size() || text[i] == '\n')) continue;
          field += c;
          if (field.size() > kMaxCsvFieldLength) {
            problem = {line, "field longer than " + std::to_string(kMaxCsvFieldLength) + " bytes"};
            return false;
          }
        }
      }
      row.fields.push_back(field);
      if (i >= text.size()) {
        rowDone = true;
      } else if (text[i] == separator) {
        ++i;
      } else {  // '\n'
        ++i;
        ++line;
        rowDone = true;
      }
    }
    if (!RowIsBlank(row)) rows.push_back(std::move(row));
  }
  return true;
}

std::string CsvField(std::string_view text) {
  const bool needsQuotes = text.find_first_of(",;\"\r\n") != std::string_view::npos ||
                           (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!needsQuotes) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace qv
