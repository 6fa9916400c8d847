// Reading vCard files of versions 2.1, 3.0 and 4.0 into their cards and
// properties, values decoded to UTF-8.
//
// What a file may hold:
//  - any number of cards, BEGIN:VCARD .. END:VCARD, blank lines between;
//  - CR LF or LF line ends, a UTF-8 byte-order mark at the start;
//  - folded lines (a line starting with a blank or a tab continues the one
//    before it, without that first blank);
//  - grouped properties (item1.TEL): the group is kept beside the name;
//  - 2.1 parameters without a name (TEL;HOME;FAX), ENCODING=QUOTED-PRINTABLE
//    values continued by soft line breaks, CHARSET parameters;
//  - binary values (ENCODING=BASE64 or B, photos and sounds), kept as their
//    base64 text without blanks, 2.1 base64 lines that are not folded
//    included.
// The reader keeps the backslash escapes of the values: the meaning of "," and
// ";" depends on the property (see content_lines.h for the splitting).
//
// Three kinds of fault.  A value that its own character set (a CHARSET
// parameter, or quoted-printable bytes) cannot decode keeps what it can: the
// bytes that are not characters become "?", and the card notes the property
// (VcardCard::problems), as it notes a character set it does not know.  A
// card that cannot be read (a line that is not a property, a card cut short
// by the end of the file or by the next BEGIN:VCARD) is skipped and reported
// by its first line; the other cards are read.  A file that is not text of
// cards at all is refused as a whole, with the line at fault: no BEGIN:VCARD
// anywhere, a NUL byte, a line longer than kMaxVcardLineLength, UTF-16 text,
// or a value that is not valid UTF-8 and names no character set (the file as
// a whole is then in another one: the caller names it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ByteSource;

inline constexpr std::size_t kMaxVcardLineLength = 1 << 20;

struct VcardParameter {
  std::string name;  // upper case; "TYPE" for a 2.1 parameter without a name
  std::vector<std::string> values;
};

struct VcardProperty {
  std::string group;  // lower case, "" without a group
  std::string name;   // upper case
  std::vector<VcardParameter> parameters;
  std::string value;  // UTF-8, unfolded and decoded, escapes kept
  int line = 0;       // where the property starts in the file, from 1

  // The first parameter of that name (upper case), null when none.
  const VcardParameter* Parameter(std::string_view name) const;
  // Whether any TYPE parameter holds the value (case ignored).
  bool HasType(std::string_view type) const;
};

struct VcardProblem {
  int line = 0;
  std::string message;
};

struct VcardCard {
  int line = 0;  // of its BEGIN:VCARD
  std::string version;
  std::vector<VcardProperty> properties;
  std::vector<VcardProblem> problems;  // values read only in part, by line
};

struct VcardFile {
  std::vector<VcardCard> cards;
  std::vector<VcardProblem> skippedCards;  // cards that could not be read
  std::vector<VcardProblem> notes;         // what was passed over besides
};

// What the reader hands on as it goes: each card as soon as it is read, each
// card that could not be read, and what else was passed over.
struct VcardReceiver {
  std::function<void(VcardCard&&)> card;
  std::function<void(const VcardProblem&)> skipped;
  std::function<void(const VcardProblem&)> note;
};
// Reads the cards of the source one by one, holding no more than the card it
// is in.  Values without a CHARSET parameter are taken to be in
// `defaultCharset` (normally UTF-8).  False, with the reason in `refusal`,
// when the file is refused as a whole: the cards before the fault have been
// handed on by then.
bool ReadVcards(ByteSource& source, std::string_view defaultCharset, const VcardReceiver& receiver,
                VcardProblem& refusal);

// Reads every card of the file.  Values without a CHARSET parameter are taken
// to be in `defaultCharset` (normally UTF-8).  False, with the reason in
// `refusal`, when the file is refused as a whole; `file` is then incomplete.
bool ReadVcardFile(std::string_view bytes, std::string_view defaultCharset, VcardFile& file,
                   VcardProblem& refusal);

}  // namespace qv
