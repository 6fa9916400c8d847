#include "services/setup_file.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "console/video.h"

namespace qv {
namespace {

enum class SetupError { None, UnknownCommand, InvalidParameter };

constexpr int kReportRows = 8;
constexpr uint8_t kReportAttribute = 0x0F;
constexpr int kSkipHintRow = 5;
constexpr const char* kSkipHint =
    "Any key: the next error.  Esc: no more errors (the rest is read).";

// One line of the file without its line break (LF or CR LF) and without the
// blanks around it; false at the end of the file.  At most one character
// more than a line may hold is kept, and overlong is set when the line's
// content is longer than that, so that any file, binary ones included, is
// taken line by line in bounded memory.
bool ReadSetupLine(std::istream& in, std::string& content, bool& overlong) {
  content.clear();
  overlong = false;
  int c = in.get();
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = in.get()) {
    if (c == '\r' && (in.peek() == '\n' || in.peek() == EOF)) continue;
    if (c == ' ' && content.empty()) continue;
    if (content.size() <= static_cast<std::size_t>(kSetupLineLimit))
      content += static_cast<char>(c);
    else if (c != ' ')
      overlong = true;
  }
  while (!content.empty() && content.back() == ' ') content.pop_back();
  if (content.size() > static_cast<std::size_t>(kSetupLineLimit)) overlong = true;
  return true;
}

// Decimal as the C library reads it: leading white space, a sign, digits;
// 0 when there are none.  The value is at most 10 characters, so no overflow.
long long DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

SetupError StoreAttribute(uint8_t& attribute, std::string_view value) {
  attribute = static_cast<uint8_t>(DecimalValue(value) & 0xFF);
  return attribute == 0 ? SetupError::InvalidParameter : SetupError::None;
}

// Applies one trimmed, upper-cased, non-empty line.
SetupError ApplySetupLine(const std::string& line, std::string& value) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return SetupError::UnknownCommand;
  value = line.substr(equals + 1, 10);
  std::string key = line.substr(0, equals + 1);
  key.resize(key.size() < 5 ? 5 : key.size(), ' ');
  key.resize(5);
  FieldAttributeSet& attributes = FieldAttributes();
  if (key == "AV=  ") return StoreAttribute(attributes.active, value);
  if (key == "IV=  ") return StoreAttribute(attributes.inactive, value);
  if (key == "EV=  ") return StoreAttribute(attributes.edit, value);
  if (key == "SNOW=") {
    if (value != "Y" && value != "N") return SetupError::InvalidParameter;
    SetSnowCheck(value == "Y");
    return SetupError::None;
  }
  return SetupError::UnknownCommand;
}

// Straight into video memory, so that any byte of a bad line shows as what
// it is (no coded-text escapes); cut at the screen's right edge.
void WriteReportLine(int row, std::string_view text) {
  const VideoState& video = Video();
  uint8_t* cell = video.screen + (row - 1) * video.columns * 2;
  const uint8_t attribute = MapAttribute(kReportAttribute);
  for (int column = 0; column < video.columns; ++column, cell += 2) {
    cell[0] = column < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[column]) : ' ';
    cell[1] = attribute;
  }
  MarkScreenWritten(1, row, video.columns);
}

// Shows one error and waits for a key; false when it was Esc: a file of
// many bad lines need not be answered line by line.
bool ReportSetupError(const char* name, SetupError error, const std::string& value,
                      const std::string& line) {
  for (int row = 1; row <= kReportRows; ++row) WriteReportLine(row, "");
  WriteReportLine(
      1, std::string("****** ") + "ERROR in Parameter Setup File" + " " + name + " ******");
  if (error == SetupError::UnknownCommand)
    WriteReportLine(2, std::string("Unknown Command In Line") + " : ");
  else
    WriteReportLine(2, std::string("Invalid Parameter") + " : " + value + ", " + "In Line" + " : ");
  WriteReportLine(3, line);
  WriteReportLine(kSkipHintRow, kSkipHint);
  const uint8_t answer = ReadKey();
  return answer != key::Esc || Keyboard().lastKeyExtended;
}

}  // namespace

void ReadSetupFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return;
  std::string line;
  bool overlong = false;
  bool reporting = true;
  while (ReadSetupLine(in, line, overlong)) {
    if (line.empty()) continue;
    for (char& c : line) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
    std::string value;
    // A line longer than the format allows is no setting, whatever it starts with.
    const SetupError error = overlong ? SetupError::UnknownCommand : ApplySetupLine(line, value);
    if (error != SetupError::None && reporting)
      reporting = ReportSetupError(name, error, value, line.substr(0, kSetupLineLimit));
  }
}

}  // namespace qv
