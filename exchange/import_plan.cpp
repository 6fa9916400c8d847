#include "exchange/import_plan.h"

#include "exchange/contact_csv.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"

namespace qv {

namespace {

// A contact with nothing the records hold is not made; the card or row is
// counted as skipped (what it had is named in the messages before).
bool SkipIfEmpty(const std::string& path, const Contact& contact, const char* what,
                 ImportPlan& plan) {
  if (!contact.IsEmpty()) return false;
  plan.messages.push_back(path + ": " + contact.source + ": nothing in this " + what +
                          " has a field; skipped");
  ++plan.skippedEntries;
  return true;
}

bool RowIsEmpty(const CsvRow& row) {
  for (const std::string& field : row.fields)
    if (!TrimBlanks(field).empty()) return false;
  return true;
}

// The reason a CSV file's header is no list of contacts, "" when it is one.
std::string HeaderProblem(const std::vector<std::string>& header, const CsvContactReader& reader) {
  if (!header.empty() && UpperAscii(TrimBlanks(header[0])).rfind("BEGIN:VCARD", 0) == 0)
    return "a vCard file, not CSV (import vcard reads it)";
  if (reader.NamesSomeone()) return "";
  std::string first;
  for (const std::string& name : header) first += (first.empty() ? "" : ",") + name;
  if (first.size() > 60) first = first.substr(0, 57) + "...";
  return "no column for a name, a company or an e-mail address (the first row reads \"" + first +
         "\")";
}

}  // namespace

// Contacts from a vCard file; false (with the reason) when it is refused.
bool PlanVcardFile(const std::string& path, const std::string& text, const std::string& charset,
                   ImportPlan& plan, std::string& reason) {
  VcardFile file;
  VcardProblem refusal;
  if (!ReadVcardFile(text, charset, file, refusal)) {
    reason =
        path + ":" + std::to_string(refusal.line) + ": " + refusal.message + "; nothing imported";
    return false;
  }
  for (const VcardProblem& skipped : file.skippedCards)
    plan.messages.push_back(path + ": " + skipped.message);
  for (const VcardProblem& note : file.notes) plan.messages.push_back(path + ": " + note.message);
  plan.skippedEntries += static_cast<int>(file.skippedCards.size());
  for (const VcardCard& card : file.cards) {
    CardNotes notes;
    Contact contact = CardToContact(card, notes);
    for (const std::string& message : notes.messages)
      plan.messages.push_back(path + ": " + message);
    for (const auto& [name, count] : notes.unknownProperties) plan.unknown[name] += count;
    plan.binaryValues += notes.binaryValues;
    if (SkipIfEmpty(path, contact, "card", plan)) continue;
    contact.source = path + ": " + contact.source;
    plan.contacts.push_back(std::move(contact));
  }
  return true;
}

bool PlanCsvFile(const std::string& path, const std::string& text, const std::string& charset,
                 ImportPlan& plan, std::string& reason) {
  std::string utf8;
  if (!CharsetToUtf8(text, charset, utf8)) {
    reason = "character set " + charset + " is not known";
    return false;
  }
  std::vector<CsvRow> rows;
  CsvProblem problem;
  if (!ReadCsv(utf8, rows, problem)) {
    reason =
        path + ":" + std::to_string(problem.line) + ": " + problem.message + "; nothing imported";
    return false;
  }
  if (rows.empty()) return true;
  const CsvContactReader reader(rows[0].fields);
  if (const std::string problem = HeaderProblem(rows[0].fields, reader); !problem.empty()) {
    reason = path + ":" + std::to_string(rows[0].line) + ": " + problem + "; nothing imported";
    return false;
  }
  for (const std::string& column : reader.UnknownColumns())
    plan.unknown["column \"" + column + "\""] += 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (RowIsEmpty(rows[i])) {
      ++plan.emptyRows;
      continue;
    }
    Contact contact;
    std::vector<std::string> messages;
    const bool read = reader.Read(rows[i], contact, messages);
    for (const std::string& message : messages) plan.messages.push_back(path + ": " + message);
    if (!read) {
      ++plan.skippedEntries;
      continue;
    }
    if (SkipIfEmpty(path, contact, "row", plan)) continue;
    contact.source = path + ": " + contact.source;
    plan.contacts.push_back(std::move(contact));
  }
  return true;
}

}  // namespace qv
