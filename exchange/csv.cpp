/*
 * Reads and writes CSV text. ReadCsvRows passes over a byte-order mark, picks the separator by
 * looking ahead without consuming anything, then has RowParser read row after row and hands each
 * one that is not blank to the caller; ReadCsv collects them from a text in memory. RowParser
 * looks at a byte before skipping it, so the separator or LF that ends a field is left for Read to
 * act on. A refusal fills the problem and ends the reading. Rows are written with commas,
 * whichever separator was read.
 */
#include "exchange/csv.h"

#include <algorithm>

#include "exchange/text_encoding.h"
#include "exchange/text_source.h"

namespace qv {

namespace {

// The separator of the header row: a semicolon when it has semicolons and
// no commas outside quotes.  Looks ahead at most kMaxCsvFieldLength bytes.
char DetectSeparator(ByteReader& bytes) {
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < kMaxCsvFieldLength; ++i) {
    const int c = bytes.Peek(i);
    if (c < 0) break;
    // A doubled quote toggles twice and leaves the state as it was, so the semicolon in "a""b;c"
    // still counts as quoted.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  // One comma outside quotes is enough to decide: a;b,c is read with commas, and so is a header of
  // a single column.
  return commas == 0 && semicolons > 0 ? ';' : ',';
}

bool RowIsBlank(const CsvRow& row) { return row.fields.size() == 1 && row.fields[0].empty(); }

// Reads one row from the bytes; false with the problem for a row that
// cannot be read.
class RowParser {
 public:
  RowParser(ByteReader& bytes, char separator) : bytes_(bytes), separator_(separator) {}

  bool AtEnd() { return bytes_.Peek() < 0; }
  int Line() const { return line_; }

  bool Read(CsvRow& row, CsvProblem& problem) {
    row = CsvRow{};
    row.line = line_;
    for (;;) {
      std::string field;
      const int fieldLine = line_;
      if (!(bytes_.Peek() == '"' ? Quoted(field, problem) : Plain(field, problem))) return false;
      if (const std::size_t bad = FindInvalidUtf8(field); bad != kValidUtf8) {
        const int line =
            fieldLine + static_cast<int>(std::count(field.begin(),
                                                    field.begin() + static_cast<long>(bad), '\n'));
        problem = {line, "invalid UTF-8 (give the file's character set with --charset)"};
        return false;
      }
      row.fields.push_back(std::move(field));
      const int c = bytes_.Peek();
      // A separator promises another field, so a,b, gives three fields, the last one empty, even
      // at the end of the input.
      if (c == separator_) {
        bytes_.Skip();
        continue;
      }
      if (c == '\n') {
        bytes_.Skip();
        ++line_;
      }
      return true;
    }
  }

 private:
  bool TooLong(const std::string& field, int line, CsvProblem& problem) {
    if (field.size() <= kMaxCsvFieldLength) return false;
    problem = {line, "field longer than " + std::to_string(kMaxCsvFieldLength) + " bytes"};
    return true;
  }

  bool Quoted(std::string& field, CsvProblem& problem) {
    // Kept because line_ moves on with each LF inside the field, while an unclosed or overlong
    // field is reported where it began.
    const int opened = line_;
    bytes_.Skip();
    for (;;) {
      const int c = bytes_.Peek();
      if (c < 0) {
        problem = {opened, "a quoted field opened here never ends (unbalanced quotes)"};
        return false;
      }
      bytes_.Skip();
      if (c == '\0') {
        problem = {line_, "NUL byte: not a text file"};
        return false;
      }
      if (c == '\n') ++line_;
      // A line end inside a field is kept as LF, whichever the file uses.
      if (c == '\r' && bytes_.Peek() == '\n') continue;
      if (c == '"') {
        if (bytes_.Peek() == '"') {
          field += '"';
          bytes_.Skip();
          continue;
        }
        break;
      }
      field += static_cast<char>(c);
      if (TooLong(field, opened, problem)) return false;
    }
    // After the closing quote: the separator, the line end or the end.
    if (bytes_.Peek() == '\r') bytes_.Skip();
    const int next = bytes_.Peek();
    if (next >= 0 && next != separator_ && next != '\n') {
      problem = {line_, "text after the closing quote of a field"};
      return false;
    }
    return true;
  }

  bool Plain(std::string& field, CsvProblem& problem) {
    for (int c = bytes_.Peek(); c >= 0 && c != separator_ && c != '\n'; c = bytes_.Peek()) {
      bytes_.Skip();
      if (c == '"') {
        problem = {line_, "a quote inside a field that does not start with one"};
        return false;
      }
      if (c == '\0') {
        problem = {line_, "NUL byte: not a text file"};
        return false;
      }
      // A CR is dropped only before an LF or at the end of the input; anywhere else it stays in
      // the field.
      if (c == '\r' && (bytes_.Peek() < 0 || bytes_.Peek() == '\n')) continue;
      field += static_cast<char>(c);
      if (TooLong(field, line_, problem)) return false;
    }
    return true;
  }

  ByteReader& bytes_;
  char separator_;
  int line_ = 1;
};

}  // namespace

bool ReadCsvRows(ByteSource& source, const std::function<bool(CsvRow&&)>& take,
                 CsvProblem& problem) {
  ByteReader bytes(source);
  // This has to come before the parser starts, or the mark would join the first field and hide its
  // opening quote.
  if (bytes.Peek(0) == 0xEF && bytes.Peek(1) == 0xBB && bytes.Peek(2) == 0xBF) bytes.Skip(3);
  RowParser parser(bytes, DetectSeparator(bytes));
  CsvRow row;
  while (!parser.AtEnd()) {
    if (!parser.Read(row, problem)) return false;
    // A stop asked for by `take` counts as success and returns without the check for a failed
    // read.
    if (!RowIsBlank(row) && !take(std::move(row))) return true;
  }
  // A failed read ends the loop just as the end of the input does, so it is told apart only here,
  // after the rows before it were handed on.
  if (bytes.ReadFailed()) {
    problem = {parser.Line(), "the file cannot be read"};
    return false;
  }
  return true;
}

bool ReadCsv(std::string_view text, std::vector<CsvRow>& rows, CsvProblem& problem) {
  rows.clear();
  MemoryBytes source(text);
  return ReadCsvRows(
      source,
      [&](CsvRow&& row) {
        rows.push_back(std::move(row));
        return true;
      },
      problem);
}

namespace {

bool NeedsQuotes(std::string_view text) {
  // Semicolons need quotes too, although rows are written with commas: a one-column header a;b
  // would otherwise make DetectSeparator choose the semicolon when read back.
  return text.find_first_of(",;\"\r\n") != std::string_view::npos ||
         (!text.empty() && (text.front() == ' ' || text.back() == ' '));
}

void AppendCsvField(std::string& out, std::string_view text) {
  if (!NeedsQuotes(text)) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string out;
  AppendCsvField(out, text);
  return out;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out, fields[i]);
  }
  out += "\r\n";
}

}  // namespace qv
