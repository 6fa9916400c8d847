// Reading an import's files into contacts.  An import reads every file once
// to see that it can be read (a file that cannot be read changes nothing),
// then again to store what it reads, contact by contact.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exchange/contact.h"

namespace qv {

class ByteSource;

// What reading counts besides the contacts.
struct ReadCounts {
  int contactsRead = 0;                // handed on
  int skippedEntries = 0;              // cards or rows that could not be read
  int emptyRows = 0;                   // CSV rows with every field empty
  std::map<std::string, int> unknown;  // properties (with counts) or columns passed over
  int binaryValues = 0;                // photos and other binary values skipped
};

// What reading hands on as it goes: each contact as soon as it is read, and
// each message about the file (values without a place, cards skipped), the
// messages of a contact before it.  Without a `contact` to take them (a
// pass that only checks the files), cards and rows are made into contacts
// only until one is found: contactsRead then tells whether there is any.
struct ContactReceiver {
  std::function<void(Contact&&)> contact;
  std::function<void(const std::string&)> message;
};

// Reads the contacts of a vCard or CSV file (named `path` in the messages)
// one by one, holding no more than the card or row being read.  Values
// without a CHARSET of their own (a CSV file as a whole) are read in
// `charset`.  False, with the reason naming the file and line, when the file
// is refused as a whole; what came before the fault has been handed on.
bool ReadVcardContacts(const std::string& path, ByteSource& bytes, const std::string& charset,
                       ReadCounts& counts, const ContactReceiver& receiver, std::string& reason);
bool ReadCsvContacts(const std::string& path, ByteSource& bytes, const std::string& charset,
                     ReadCounts& counts, const ContactReceiver& receiver, std::string& reason);

// The same for a file in memory, every contact and message kept.
struct ImportPlan : ReadCounts {
  std::vector<Contact> contacts;
  std::vector<std::string> messages;
};
bool PlanVcardFile(const std::string& path, const std::string& text, const std::string& charset,
                   ImportPlan& plan, std::string& reason);
bool PlanCsvFile(const std::string& path, const std::string& text, const std::string& charset,
                 ImportPlan& plan, std::string& reason);

}  // namespace qv
