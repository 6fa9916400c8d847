// The first half of an import: every file read and turned into contacts
// before anything is written, so that a file that cannot be read changes
// nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "exchange/contact.h"

namespace qv {

struct ImportPlan {
  std::vector<Contact> contacts;
  std::vector<std::string> messages;   // values without a place, cards skipped
  int skippedEntries = 0;              // cards or rows that could not be read
  int emptyRows = 0;                   // CSV rows with every field empty
  std::map<std::string, int> unknown;  // properties (with counts) or columns passed over
  int binaryValues = 0;                // photos and other binary values skipped
};

// Adds the contacts of a vCard or CSV file (named `path` in the messages)
// to the plan.  Values without a CHARSET of their own (a CSV file as a
// whole) are read in `charset`.  False, with the reason naming the file and
// line, when the file is refused as a whole.
bool PlanVcardFile(const std::string& path, const std::string& text, const std::string& charset,
                   ImportPlan& plan, std::string& reason);
bool PlanCsvFile(const std::string& path, const std::string& text, const std::string& charset,
                 ImportPlan& plan, std::string& reason);

}  // namespace qv
