/*
 * Turns vCard or CSV bytes into contacts and passes them one at a time to the receiver's
 * callbacks, while the caller's counts are added to along the way. The parsers drive the work:
 * each card or row arrives in a lambda that converts it, reports its messages, drops it if empty,
 * then counts it and hands it on. The in-memory versions wrap the text as a byte source and run
 * the same readers with a receiver that appends to the plan. Counts are never reset here, so
 * reusing a plan accumulates them.
 */
#include "exchange/import_plan.h"

#include <optional>

#include "exchange/contact_csv.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/text_encoding.h"
#include "exchange/text_source.h"
#include "exchange/vcard_reader.h"

namespace qv {

namespace {

// A contact with nothing the records hold is not made; the card or row is
// counted as skipped (what it had is named in the messages before).
bool SkipIfEmpty(const std::string& path, const Contact& contact, const char* what,
                 ReadCounts& counts, const ContactReceiver& receiver) {
  if (!contact.IsEmpty()) return false;
  // The path is put in front here, so callers must pass the contact before adding the path to its
  // source. A receiver's message function must be set, since it is called without a test, unlike
  // contact.
  receiver.message(path + ": " + contact.source + ": nothing in this " + what +
                   " has a field; skipped");
  ++counts.skippedEntries;
  return true;
}

std::string Refusal(const std::string& path, int line, const std::string& message) {
  return path + ":" + std::to_string(line) + ": " + message + "; nothing imported";
}

bool RowIsEmpty(const CsvRow& row) {
  for (const std::string& field : row.fields)
    if (!TrimBlanks(field).empty()) return false;
  return true;
}

// The reason a CSV file's header is no list of contacts, "" when it is one.
std::string HeaderProblem(const std::vector<std::string>& header, const CsvContactReader& reader) {
  // Only a match at position 0 counts, in any ASCII letter case, after blanks are trimmed.
  if (!header.empty() && UpperAscii(TrimBlanks(header[0])).rfind("BEGIN:VCARD", 0) == 0)
    return "a vCard file, not CSV (import vcard reads it)";
  if (reader.NamesSomeone()) return "";
  std::string first;
  for (const std::string& name : header) first += (first.empty() ? "" : ",") + name;
  // A 75-byte row is cut to 57 bytes plus three dots, 60 in all; one of exactly 60 stays whole.
  if (first.size() > 60) first = first.substr(0, 57) + "...";
  return "no column for a name, a company or an e-mail address (the first row reads \"" + first +
         "\")";
}

}  // namespace

bool ReadVcardContacts(const std::string& path, ByteSource& bytes, const std::string& charset,
                       ReadCounts& counts, const ContactReceiver& receiver, std::string& reason) {
  const VcardReceiver cards{
      [&](VcardCard&& card) {
        // On a checking pass the unknown properties, binary values and conversion messages
        // therefore cover only the cards up to the first contact.
        if (!receiver.contact && counts.contactsRead > 0) return;
        CardNotes notes;
        Contact contact = CardToContact(card, notes);
        for (const std::string& message : notes.messages) receiver.message(path + ": " + message);
        for (const auto& [name, count] : notes.unknownProperties) counts.unknown[name] += count;
        counts.binaryValues += notes.binaryValues;
        if (SkipIfEmpty(path, contact, "card", counts, receiver)) return;
        contact.source = path + ": " + contact.source;
        ++counts.contactsRead;
        if (receiver.contact) receiver.contact(std::move(contact));
      },
      [&](const VcardProblem& skipped) {
        ++counts.skippedEntries;
        receiver.message(path + ": " + skipped.message);
      },
      [&](const VcardProblem& note) { receiver.message(path + ": " + note.message); },
  };
  VcardProblem refusal;
  if (ReadVcards(bytes, charset, cards, refusal)) return true;
  reason = Refusal(path, refusal.line, refusal.message);
  return false;
}

bool ReadCsvContacts(const std::string& path, ByteSource& bytes, const std::string& charset,
                     ReadCounts& counts, const ContactReceiver& receiver, std::string& reason) {
  if (!KnownCharset(charset)) {
    reason = "character set " + charset + " is not known";
    return false;
  }
  Utf8Bytes utf8(bytes, charset);
  // Empty until the first row arrives, which is taken as the header and never as a contact.
  std::optional<CsvContactReader> reader;
  std::string headerProblem;
  const auto takeRow = [&](CsvRow&& row) {
    if (!reader) {
      reader.emplace(row.fields);
      headerProblem = HeaderProblem(row.fields, *reader);
      if (!headerProblem.empty()) {
        reason = Refusal(path, row.line, headerProblem);
        return false;
      }
      // Adding 0 creates the entry without a count, so the column is listed and an existing number
      // stays as it was.
      for (const std::string& column : reader->UnknownColumns())
        counts.unknown["column \"" + column + "\""] += 0;
      return true;
    }
    if (RowIsEmpty(row)) {
      ++counts.emptyRows;
      return true;
    }
    // Returning true rather than false keeps the rows coming, so a fault further down can still
    // refuse the file.
    if (!receiver.contact && counts.contactsRead > 0) return true;
    Contact contact;
    std::vector<std::string> messages;
    const bool read = reader->Read(row, contact, messages);
    // Passed on before the result is looked at, so a row that fails still has its messages
    // reported.
    for (const std::string& message : messages) receiver.message(path + ": " + message);
    if (!read) {
      ++counts.skippedEntries;
      return true;
    }
    if (SkipIfEmpty(path, contact, "row", counts, receiver)) return true;
    contact.source = path + ": " + contact.source;
    ++counts.contactsRead;
    if (receiver.contact) receiver.contact(std::move(contact));
    return true;
  };
  CsvProblem problem;
  if (!ReadCsvRows(utf8, takeRow, problem)) {
    reason = Refusal(path, problem.line, problem.message);
    return false;
  }
  // A refused header has already set the reason in takeRow; this makes the call fail for it too.
  return headerProblem.empty();
}

namespace {

// Both lambdas hold the plan by reference, so it must outlive the receiver.
ContactReceiver Keeping(ImportPlan& plan) {
  return {[&plan](Contact&& contact) { plan.contacts.push_back(std::move(contact)); },
          [&plan](const std::string& message) { plan.messages.push_back(message); }};
}

}  // namespace

bool PlanVcardFile(const std::string& path, const std::string& text, const std::string& charset,
                   ImportPlan& plan, std::string& reason) {
  MemoryBytes bytes(text);
  // The plan goes in twice: as the ReadCounts it derives from, and through the receiver that fills
  // its lists.
  return ReadVcardContacts(path, bytes, charset, plan, Keeping(plan), reason);
}

bool PlanCsvFile(const std::string& path, const std::string& text, const std::string& charset,
                 ImportPlan& plan, std::string& reason) {
  MemoryBytes bytes(text);
  return ReadCsvContacts(path, bytes, charset, plan, Keeping(plan), reason);
}

}  // namespace qv
