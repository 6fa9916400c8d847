// CSV files of any content read as contacts: no input makes the reader
// crash, throw, overflow a number or read outside a buffer, and every
// contact it makes can be written out again as a row and as cards.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/contact_csv.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/import_plan.h"
#include "exchange/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // As UTF-8, and as a single-byte character set, which lets every byte
  // through to the columns.
  for (const char* charset : {"UTF-8", "WINDOWS-1252"}) {
    qv::ImportPlan plan;
    std::string reason;
    if (!qv::PlanCsvFile("fuzz.csv", text, charset, plan, reason)) {
      if (reason.empty()) std::abort();  // a refusal always says why
      continue;
    }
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
