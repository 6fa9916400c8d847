#include "exchange/import_plan.h"

#include "exchange/contact_csv.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"

namespace qv {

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
    contact.source = path + ": " + contact.source;
    for (const std::string& message : notes.messages)
      plan.messages.push_back(path + ": " + message);
    for (const auto& [name, count] : notes.unknownProperties) plan.unknown[name] += count;
    plan.binaryValues += notes.binaryValues;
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
  for (const std::string& column : reader.UnknownColumns())
    plan.unknown["column \"" + column + "\""] += 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    Contact contact;
    std::vector<std::string> messages;
    const bool read = reader.Read(rows[i], contact, messages);
    for (const std::string& message : messages) plan.messages.push_back(path + ": " + message);
    if (!read) {
      ++plan.skippedEntries;
      continue;
    }
    contact.source = path + ": " + contact.source;
    plan.contacts.push_back(std::move(contact));
  }
  return true;
}

}  // namespace qv
