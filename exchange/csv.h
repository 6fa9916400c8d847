// Comma-separated values as address books write them: one record per row,
// fields separated by commas (or semicolons, when the header row has
// semicolons and no commas, as some spreadsheet locales write), a field in
// double quotes may hold commas, line ends and doubled quotes ("" for ").
// CR LF or LF line ends, a UTF-8 byte-order mark at the start.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ByteSource;

struct CsvRow {
  std::vector<std::string> fields;
  int line = 0;  // where the row starts, from 1
};

struct CsvProblem {
  int line = 0;
  std::string message;
};

// Reads every row; blank lines are passed over.  Refused, naming the line:
// a quoted field that never ends, a quote inside an unquoted field or text
// after a closing quote, a NUL byte, invalid UTF-8, a field longer than
// kMaxCsvFieldLength.
inline constexpr std::size_t kMaxCsvFieldLength = 1 << 20;
bool ReadCsv(std::string_view text, std::vector<CsvRow>& rows, CsvProblem& problem);
// The same, one row at a time: each row is handed on as soon as it is read,
// and no more than the row is held; `take` returns false to stop the
// reading there.  After a refusal the rows before the fault have been
// handed on.
bool ReadCsvRows(ByteSource& source, const std::function<bool(CsvRow&&)>& take,
                 CsvProblem& problem);

// The field as it goes into a row: in quotes when it holds a comma, a quote,
// a line end or leading or trailing blanks.
std::string CsvField(std::string_view text);
// Appends the fields as one row ended by CR LF.
void AppendCsvRow(std::string& out, const std::vector<std::string>& fields);

}  // namespace qv
