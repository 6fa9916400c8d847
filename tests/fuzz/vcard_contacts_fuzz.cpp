// vCard files of any content read as contacts: no input makes the reader
// crash, throw or read outside a buffer; read in pieces of any size it
// gives what it gives read whole; and every contact it makes is written as
// a card that reads back as one card.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/contact_vcard.h"
#include "exchange/import_plan.h"
#include "exchange/text_source.h"
#include "../exchange/piece_bytes.h"
#include "exchange/vcard_reader.h"

namespace {

void CheckWrittenCardReads(const qv::Contact& contact, qv::VcardVersion version) {
  qv::VcardFile file;
  qv::VcardProblem refusal;
  if (!qv::ReadVcardFile(qv::ContactToVcard(contact, version), "UTF-8", file, refusal) ||
      file.cards.size() != 1 || !file.skippedCards.empty())
    std::abort();
  qv::CardNotes notes;
  qv::CardToContact(file.cards[0], notes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* charset : {"UTF-8", "ISO-8859-1"}) {
    qv::ImportPlan plan;
    std::string reason;
    const bool read = qv::PlanVcardFile("fuzz.vcf", text, charset, plan, reason);
    if (!read && reason.empty()) std::abort();  // a refusal always says why
    qv::ReadCounts counts;
    std::string piecesReason;
    std::vector<std::string> messages;
    qv::testing::PieceBytes pieces(text, 13);
    const bool readInPieces = qv::ReadVcardContacts(
        "fuzz.vcf", pieces, charset, counts,
        {[](qv::Contact&&) {}, [&](const std::string& message) { messages.push_back(message); }},
        piecesReason);
    if (readInPieces != read || piecesReason != reason ||
        counts.contactsRead != static_cast<int>(plan.contacts.size()) || messages != plan.messages)
      std::abort();
    if (!read) continue;
    for (const qv::Contact& contact : plan.contacts) {
      CheckWrittenCardReads(contact, qv::VcardVersion::V4);
      CheckWrittenCardReads(contact, qv::VcardVersion::V3);
    }
  }
  return 0;
}
