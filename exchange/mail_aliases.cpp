// Alias names and lines.
#include "exchange/mail_aliases.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "records/keys.h"
#include "records/text_forms.h"

namespace qv {
namespace {

// Control characters (and a line end above all) become blanks.
std::string OneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

// An RFC 5322 quoted string.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : OneLine(name)) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The alias file's reader takes quotes as part of an address, and expands
// a variable ("$HOME") or a command ("`...`") anywhere in it, quoted or
// not: every character it gives a meaning gets a backslash, which makes it
// a plain character.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c != 0 && std::strchr("\\\"'`$;#", c) != nullptr) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// After the "#" nothing is expanded; a backquote is not kept all the same,
// so that no reader ever runs a command from a company's name.
std::string Comment(const std::string& company) {
  std::string comment = OneLine(company);
  std::replace(comment.begin(), comment.end(), '`', '\'');
  return comment;
}

std::string Unique(const std::string& wanted, std::set<std::string>& taken) {
  std::string name = wanted;
  for (int n = 2; !taken.insert(name).second; ++n) name = wanted + "-" + std::to_string(n);
  return name;
}

}  // namespace

std::string AliasName(const std::string& utf8) {
  std::string name;
  bool gap = false;
  for (char c : FoldedText(NearestCp437(utf8))) {
    const bool letter = c >= 'A' && c <= 'Z';
    if (letter || (c >= '0' && c <= '9')) {
      if (gap && !name.empty()) name += '-';
      name += letter ? static_cast<char>(c - 'A' + 'a') : c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

std::string MailAliasFile(const std::vector<MailContact>& contacts, const std::string& source) {
  std::string text = "# Mail aliases of the contacts in " + OneLine(source) +
                     ", written by qvio export aliases: one alias per address.\n";
  std::set<std::string> taken;
  for (const MailContact& contact : contacts) {
    std::string wanted = AliasName(contact.nickname.empty() ? contact.shortName : contact.nickname);
    if (wanted.empty()) wanted = "contact-" + std::to_string(contact.number);
    for (const std::string& address : contact.addresses) {
      const std::string entry = contact.name.empty()
                                    ? "<" + address + ">"
                                    : QuotedName(contact.name) + " <" + address + ">";
      text += "alias " + Unique(wanted, taken) + " " + Escaped(entry);
      if (!contact.company.empty()) text += " # " + Comment(contact.company);
      text += "\n";
    }
  }
  return text;
}

}  // namespace qv
