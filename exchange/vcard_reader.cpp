/*
 * Turns the lines of a vCard source into cards and hands each one to the receiver's callbacks as
 * soon as its END:VCARD is read. ReadVcards looks at the first bytes, then runs a Reader, whose
 * Step takes one logical line, parses it and decides by the state (a BEGIN seen, in a card, card
 * broken) what the line means. TakeProperty may draw further lines from the same LineReader for
 * base64 and quoted-printable values before it converts a value to UTF-8. ReadVcardFile gathers
 * the same callbacks into one VcardFile.
 */
#include "exchange/vcard_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "exchange/text_encoding.h"
#include "exchange/text_source.h"

namespace qv {

namespace {

std::string LineLabel(int line) { return "line " + std::to_string(line); }

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// An empty line gives false, which ends a 2.1 binary value in TakeProperty. A ':' is not in the
// set either, so END:VCARD directly after the data ends it too.
bool IsBase64Line(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty()) return false;
  return std::all_of(line.begin(), line.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// Splits at `separator` outside double quotes; quotes are removed.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
  // Starts with one part, so the result is never empty, even for empty text. With ';' as
  // separator, a;"b;c" gives the two parts a and b;c.
  std::vector<std::string> parts(1);
  bool quoted = false;
  std::size_t run = 0;  // the characters from here on go into the part whole
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && (c != separator || quoted)) continue;
    parts.back().append(text.substr(run, i - run));
    if (c == '"')
      quoted = !quoted;
    else
      parts.emplace_back();
    run = i + 1;
  }
  parts.back().append(text.substr(run));
  return parts;
}

// The position of the ':' that ends the name and parameters, -1 when none.
long FindValueColon(std::string_view line) {
  // Quotes hide a colon: in ADR;LABEL="a:b":x the colon at 12 is passed over and 15 is returned. A
  // quote left open hides all later colons, and the line then counts as no property.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return static_cast<long>(i);
  }
  return -1;
}

// The list of values holds at least one entry, if only an empty one: "type=home,fax" gives TYPE
// with home and fax, "TYPE=" gives TYPE with one empty value.
VcardParameter ParseParameter(std::string_view text) {
  VcardParameter parameter;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    // 2.1: a value without its name.
    const std::string value = UpperAscii(TrimBlanks(text));
    // Only these four words are taken for an encoding; any other bare word becomes a TYPE, so
    // TEL;HOME;FAX yields two TYPE parameters of one value each.
    const bool encoding =
        value == "QUOTED-PRINTABLE" || value == "BASE64" || value == "8BIT" || value == "7BIT";
    parameter.name = encoding ? "ENCODING" : "TYPE";
    parameter.values.push_back(std::string(TrimBlanks(text)));
    return parameter;
  }
  parameter.name = UpperAscii(TrimBlanks(text.substr(0, equals)));
  for (std::string& value : SplitOutsideQuotes(text.substr(equals + 1), ','))
    parameter.values.push_back(std::string(TrimBlanks(value)));
  // TYPE="work,voice" (quoted list) means the same as TYPE=work,voice.
  if (parameter.name == "TYPE") {
    std::vector<std::string> split;
    for (const std::string& value : parameter.values)
      for (std::string& part : SplitOutsideQuotes(value, ',')) split.push_back(part);
    parameter.values = split;
  }
  return parameter;
}

// One logical line parsed into group, name, parameters and raw value.
std::optional<VcardProperty> ParseContentLine(std::string_view line, int number) {
  const long colon = FindValueColon(line);
  if (colon < 0) return std::nullopt;
  std::vector<std::string> head =
      SplitOutsideQuotes(line.substr(0, static_cast<std::size_t>(colon)), ';');
  VcardProperty property;
  property.line = number;
  std::string_view name = TrimBlanks(head[0]);
  // For item1.TEL the dot is at 5: the group becomes "item1" and the name "TEL". Only the first
  // dot splits; a second one stays in the name and fails the character check below.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    for (char c : name.substr(0, dot))
      property.group += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    name.remove_prefix(dot + 1);
  }
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter)) return std::nullopt;
  if (!std::all_of(property.group.begin(), property.group.end(), IsNameCharacter))
    return std::nullopt;
  property.name = UpperAscii(name);
  // Starts at 1 because head[0] is the name. Empty pieces, as in TEL;;HOME:1, add no parameter.
  for (std::size_t i = 1; i < head.size(); ++i)
    if (!TrimBlanks(head[i]).empty()) property.parameters.push_back(ParseParameter(head[i]));
  // The value is copied raw, its blanks and quotes included; decoding waits for TakeProperty,
  // which knows the encoding and character set.
  property.value = std::string(line.substr(static_cast<std::size_t>(colon) + 1));
  return property;
}

// Looks at the first ENCODING parameter only, whether it was written with its name or as a bare
// 2.1 word.
bool HasEncoding(const VcardProperty& property, std::string_view encoding) {
  const VcardParameter* parameter = property.Parameter("ENCODING");
  if (parameter == nullptr) return false;
  for (const std::string& value : parameter->values)
    if (EqualsIgnoringCase(value, encoding)) return true;
  return false;
}

bool IsBinary(const VcardProperty& property) {
  return HasEncoding(property, "BASE64") || HasEncoding(property, "B");
}

bool IsQuotedPrintable(const VcardProperty& property) {
  return HasEncoding(property, "QUOTED-PRINTABLE");
}

// Holds the state of one pass over the lines. card_ has meaning only while inCard_ is true, and
// broken_ only within a card.
class Reader {
 public:
  Reader(LineReader& lines, std::string_view defaultCharset, const VcardReceiver& receiver)
      : lines_(lines), defaultCharset_(defaultCharset), receiver_(receiver) {}

  bool Run(VcardProblem& refusal) {
    // Step uses up at least one physical line on each call, so the loop comes to an end.
    while (lines_.HasLine()) {
      if (!Step(refusal)) return false;
    }
    // HasLine is false after a fault as well as at the end, so the fault is asked for first;
    // otherwise a read error would be reported as a card cut short.
    if (const std::optional<TextFault>& fault = lines_.Fault()) {
      refusal = {fault->line, fault->message};
      return false;
    }
    if (inCard_) Skip(card_.line, "card cut short: the file ends before its END:VCARD");
    if (!sawBegin_) {
      refusal = {firstStrayLine_ > 0 ? firstStrayLine_ : 1,
                 "not a vCard file: no BEGIN:VCARD line"};
      return false;
    }
    return true;
  }

 private:
  // The logical line starting at the current one: folded continuations
  // appended.
  std::string TakeLogicalLine(int& number) {
    number = lines_.Number();
    // Copied, because the view from Line() is valid only until Advance.
    std::string line(lines_.Line());
    lines_.Advance();
    while (lines_.HasLine() && !lines_.Line().empty() &&
           (lines_.Line()[0] == ' ' || lines_.Line()[0] == '\t')) {
      line.append(lines_.Line().substr(1));
      lines_.Advance();
    }
    return line;
  }

  // Reports the current card as lost and leaves it. card_ itself stays as it is until the next
  // BEGIN:VCARD replaces it.
  void Skip(int line, std::string message) {
    receiver_.skipped({line, LineLabel(line) + ": " + message});
    inCard_ = false;
    broken_ = false;
  }

  // Returns false only when the whole file is refused, with `refusal` filled in; a lost card still
  // returns true.
  bool Step(VcardProblem& refusal) {
    if (TrimBlanks(lines_.Line()).empty()) {
      lines_.Advance();
      return true;
    }
    int number = 0;
    std::string line = TakeLogicalLine(number);
    std::optional<VcardProperty> parsed = ParseContentLine(line, number);
    const bool begin =
        parsed && parsed->name == "BEGIN" && EqualsIgnoringCase(TrimBlanks(parsed->value), "VCARD");
    const bool end =
        parsed && parsed->name == "END" && EqualsIgnoringCase(TrimBlanks(parsed->value), "VCARD");
    // BEGIN and END are tested before broken_, since they are the way out of a broken card.
    if (begin) {
      // The unfinished card must be reported before card_ is overwritten, as its first line is
      // read from there.
      if (inCard_)
        Skip(card_.line,
             "card cut short: BEGIN:VCARD at " + LineLabel(number) + " before its END:VCARD");
      sawBegin_ = true;
      inCard_ = true;
      broken_ = false;
      card_ = VcardCard{};
      card_.line = number;
      return true;
    }
    if (!inCard_) {
      // Kept for the refusal in Run. Text before the first BEGIN:VCARD gets no note of its own.
      if (firstStrayLine_ == 0) firstStrayLine_ = number;
      if (sawBegin_)
        receiver_.note({number, LineLabel(number) + ": text outside a card passed over"});
      return true;
    }
    if (end) {
      if (broken_) {
        Skip(card_.line, brokenReason_);
      } else {
        if (card_.version.empty()) card_.version = "3.0";
        inCard_ = false;
        receiver_.card(std::move(card_));
      }
      return true;
    }
    // The rest of a broken card is passed over, so the reason given is that of its first bad line.
    if (broken_) return true;
    if (!parsed) {
      broken_ = true;
      brokenReason_ = "not a property line at " + LineLabel(number) + "; card skipped";
      return true;
    }
    return TakeProperty(std::move(*parsed), refusal);
  }

  bool TakeProperty(VcardProperty property, VcardProblem& refusal) {
    // Binary values leave here without character set conversion or a UTF-8 check: what is kept is
    // base64 text, not characters.
    if (IsBinary(property)) {
      // 2.1 writers may put base64 on lines of their own, unfolded, ended
      // by an empty line: they belong to the value.  The value is kept as
      // the base64 text alone, without the blanks of its lines.
      while (lines_.HasLine() && IsBase64Line(lines_.Line()) && FindValueColon(lines_.Line()) < 0) {
        property.value.append(lines_.Line());
        lines_.Advance();
      }
      std::erase_if(property.value, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
      card_.properties.push_back(std::move(property));
      return true;
    }
    if (IsQuotedPrintable(property)) {
      // A soft line break: the value goes on in the next physical line.
      while (!property.value.empty() && property.value.back() == '=' && lines_.HasLine()) {
        // The '=' goes before the next line is joined, so "ab=" followed by "cd" becomes "abcd".
        // The loop then looks at the end of the joined text, which may be another soft break.
        property.value.pop_back();
        property.value.append(lines_.Line());
        lines_.Advance();
      }
      // Decoding comes before the conversion below, because the decoded bytes are what the
      // character set applies to.
      property.value = DecodeQuotedPrintable(property.value);
    }
    const VcardParameter* charset = property.Parameter("CHARSET");
    const bool ownCharset = charset != nullptr && !charset->values.empty();
    // May point into the property's own parameters, so it must not be used once the property has
    // been moved into the card.
    const std::string_view setName =
        ownCharset ? std::string_view(charset->values[0]) : defaultCharset_;
    std::string converted;
    if (!CharsetToUtf8(property.value, setName, converted)) {
      // The property is not added to the card; only this problem tells of it.
      card_.problems.push_back({property.line, property.name + ": character set " +
                                                   std::string(setName) + " not known; left out"});
      return true;
    }
    if (const std::size_t bad = FindInvalidUtf8(converted); bad != kValidUtf8) {
      // Without a CHARSET or quoted-printable encoding the bytes were read in the default set, so
      // the fault speaks against the whole file and not just this value. `bad` counts from 0 and
      // the message from 1.
      if (!ownCharset && !IsQuotedPrintable(property)) {
        refusal = {property.line, "invalid UTF-8 in the value of " + property.name + " (byte " +
                                      std::to_string(bad + 1) + " of the value)"};
        return false;
      }
      card_.problems.push_back({property.line, property.name + ": byte " + std::to_string(bad + 1) +
                                                   " of the value is no " + std::string(setName) +
                                                   " character; such bytes became \"?\""});
      converted = ReplaceInvalidUtf8(converted, '?');
    }
    property.value = std::move(converted);
    // A later VERSION replaces an earlier one, and the property stays in the list as well.
    if (property.name == "VERSION") card_.version = std::string(TrimBlanks(property.value));
    card_.properties.push_back(std::move(property));
    return true;
  }

  // The reader, the character set name and the receiver belong to the caller and must outlive this
  // object.
  LineReader& lines_;
  std::string_view defaultCharset_;
  const VcardReceiver& receiver_;
  bool sawBegin_ = false;
  bool inCard_ = false;
  bool broken_ = false;
  std::string brokenReason_;
  int firstStrayLine_ = 0;
  VcardCard card_;
};

}  // namespace

// The comparison is exact, so `wanted` must be in upper case, as ParseParameter stores the names.
const VcardParameter* VcardProperty::Parameter(std::string_view wanted) const {
  for (const VcardParameter& parameter : parameters)
    if (parameter.name == wanted) return &parameter;
  return nullptr;
}

// Goes through all TYPE parameters, not just the first, because TEL;HOME;FAX stores HOME and FAX
// in separate ones.
bool VcardProperty::HasType(std::string_view type) const {
  for (const VcardParameter& parameter : parameters) {
    if (parameter.name != "TYPE") continue;
    for (const std::string& value : parameter.values)
      if (EqualsIgnoringCase(value, type)) return true;
  }
  return false;
}

bool ReadVcards(ByteSource& source, std::string_view defaultCharset, const VcardReceiver& receiver,
                VcardProblem& refusal) {
  LineReader lines(source, kMaxVcardLineLength);
  // Must come before the first HasLine. UTF-16 text usually holds NUL bytes, which LineReader
  // would refuse with a message that does not name the cause.
  const std::string_view start = lines.Start(2);
  if (start == "\xFF\xFE" || start == "\xFE\xFF") {
    refusal = {1, "UTF-16 text: save the file as UTF-8 first"};
    return false;
  }
  return Reader(lines, defaultCharset, receiver).Run(refusal);
}

bool ReadVcardFile(std::string_view bytes, std::string_view defaultCharset, VcardFile& file,
                   VcardProblem& refusal) {
  file = VcardFile{};
  MemoryBytes source(bytes);
  // The callbacks hold `file` by reference and are used only during the call below. After a
  // refusal the cards read so far are still in it.
  const VcardReceiver receiver{
      [&](VcardCard&& card) { file.cards.push_back(std::move(card)); },
      [&](const VcardProblem& problem) { file.skippedCards.push_back(problem); },
      [&](const VcardProblem& problem) { file.notes.push_back(problem); },
  };
  return ReadVcards(source, defaultCharset, receiver, refusal);
}

}  // namespace qv
