// CSV files of any content read as contacts: no input makes the reader
// crash, throw, overflow a number or read outside a buffer; read in pieces
// of any size it gives what it gives read whole; and every contact it makes
// can be written out again as a row and as cards.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/contact_csv.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/import_plan.h"
#include "exchange/text_encoding.h"
#include "exchange/text_source.h"
#include "../exchange/piece_bytes.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // As UTF-8, and as a single-byte character set, which lets every byte
  // through to the columns.
  for (const char* charset : {"UTF-8", "WINDOWS-1252"}) {
    qv::ImportPlan plan;
    std::string reason;
    const bool read = qv::PlanCsvFile("fuzz.csv", text, charset, plan, reason);
    if (!read && reason.empty()) std::abort();  // a refusal always says why
    qv::ReadCounts counts;
    std::string piecesReason;
    std::vector<std::string> messages;
    qv::testing::PieceBytes pieces(text, 13);
    const bool readInPieces = qv::ReadCsvContacts(
        "fuzz.csv", pieces, charset, counts,
        {[](qv::Contact&&) {}, [&](const std::string& message) { messages.push_back(message); }},
        piecesReason);
    if (readInPieces != read || piecesReason != reason ||
        counts.contactsRead != static_cast<int>(plan.contacts.size()) || messages != plan.messages)
      std::abort();
    for (const qv::Contact& contact : plan.contacts) {
      std::string row;
      qv::AppendCsvRow(row, qv::ContactToCsvRow(contact));
      qv::ContactToVcard(contact, qv::VcardVersion::V4);
      qv::ContactToVcard(contact, qv::VcardVersion::V3);
      for (const qv::ContactField& field : qv::ContactFields()) qv::Utf8ToStored(field.Of(contact));
    }
  }
  return 0;
}
