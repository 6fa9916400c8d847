// The keys of the application files: which index files each file has, how a
// key is built from the record buffer, and the link from a sub-record to its
// contact.
//
// A key is the concatenation of field parts (a whole field's stored text
// without its zero, or [start, count] of it), rewritten by KeyForm into the
// form kept in the index:
//   - the contact number (characters 0..9 of file 1 keys 2 and 14 and of key
//     1 of files 2 to 7) right-justified in 10 characters;
//   - the date of file 3 key 1 (characters 10..17), of file 3 key 2 and of
//     file 7 key 2 (characters 0..7) in its ascending sort form;
//   - file 7 key 1, the history link key, ordered newest first: its date
//     (10..17) in the descending sort form, the first AM letter (18)
//     complemented, HR (19..20) as 99 minus its value, TMIN (21) and MIN (22)
//     each as 9 minus the digit.
// Key 1 of files 2 to 7 begins with the contact's RECORD_NO: a record belongs
// to the contact whose key 2 equals those first 10 characters.
//
// Shape: the key table is keyed by FileId and key number (1..24); a key is
// built from a file object's buffer (BuildKey (out, file, key)), and the
// link prefix of a sub-file from its parent's buffer.
//
// Keys 1 to 14 of files 1 to 8 are the program's fixed indexes, whose
// order and content never change.  Beside them the files have indexes of
// our own ("QV..." index files), kept in the same updates as the others and
// built from their data file whenever one is missing:
//   - a folded twin of each text key the search offers (key numbers 15 up,
//     KeyDefinition::folds names the key): the same text in FoldedText
//     form, so that a search matches whatever the letter case and accents;
//   - the telephone numbers of screens 1 and 2 by their digits alone, one
//     entry per number (file 1 key 24, file 2 key 21);
//   - files 9 and 10, ours throughout: key 1 the link to the contact, key 2
//     the kept e-mail addresses (folded) and the UIDs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/index_file.h"
#include "records/application_files.h"

namespace qv {

inline constexpr int kContactKey = 2;
inline constexpr int kLinkLength = 10;
// Room for any key of these files and its zero.
inline constexpr int kKeyBufferSize = 42;
static_assert(kKeyBufferSize == kMaxKeyLength + 1, "the longest index key and its zero");
static_assert(kLinkLength < kMaxKeyLength, "a link prefix leaves room in a key");

// The fixed indexes of files 1 to 8 are keys 1..kFixedKeysPerFile.
inline constexpr int kFixedKeysPerFile = 14;

// How the texts of a key come from a record.
enum class KeyStyle : uint8_t {
  Composed,      // the parts concatenated, then KeyForm: one text per record
  Folded,        // the same as the key it folds, in FoldedText form
  DigitsOfEach,  // each part's digits alone: one text per part that has any
  KeptEmail,     // a kept e-mail address, folded; no text for other entries
};

// What the application holds for one index of a file.
struct KeyDefinition {
  const char* fileName = "";  // "LS1.K1"; "" for a key that does not exist
  int length = 0;             // K; 0 for a key that does not exist
  bool duplicates = false;
  int typedLength = 0;   // characters typed when searching by the key
  FieldRef promptField;  // field whose picture governs typed search
  int reEditField = 0;   // screen field to edit again on a duplicate; 0 none
  KeyStyle style = KeyStyle::Composed;
  bool own = false;  // ours: built from the data file when its index file is missing
  int folds = 0;     // KeyStyle::Folded: the key whose text it folds
};
// Keys whose records have any number of texts (none, one or several) in
// the index rather than exactly one.
inline bool IsMultiValued(const KeyDefinition& key) {
  return key.style == KeyStyle::DigitsOfEach || key.style == KeyStyle::KeptEmail;
}

// The definition of key 1..14 of a file; an empty one (length 0) for a key
// the file does not have.
const KeyDefinition& KeyDefinitionOf(FileId file, int key);
int KeyLength(FileId file, int key);

// The parts of the key concatenated from the file's record buffer.  out holds
// kKeyBufferSize bytes; empty for a key outside the table.
char* ComposeKey(char* out, const RecordFile& file, int key);
// Rewrites text in place into its stored form and cuts it back to its own
// length: a typed "5" for the contact key becomes a single blank.  Any other
// file and key leave the text as it is.
void KeyForm(char* text, FileId file, int key);
// ComposeKey followed by KeyForm.  A multi-valued key gives its first text
// (empty when it has none).
char* BuildKey(char* out, const RecordFile& file, int key);
// Every text the record in the file's buffer has in the key's index, each
// cut to the key length; for a multi-valued key without repeats, in order.
std::vector<std::string> BuildKeyTexts(const RecordFile& file, int key);

// A text in the form the folded keys hold it: letters in upper case without
// their accents ("é" and "É" are "E", "ß" is "SS", "æ" is "AE"), every
// other character as it is.  CP437 in, CP437 out.
std::string FoldedText(std::string_view text);
// The digits of a text alone ("(555) 123-4" gives "5551234").
std::string DigitsOf(std::string_view text);
// The folded twin of a key (the own key whose folds is key), 0 for none.
int FoldedTwinOf(FileId file, int key);

struct ParentLink {
  int file = 0;  // 0 = no parent
  int key = 0;
  int length = 0;
};
ParentLink ParentLinkOf(FileId file);
// The parent's key built from the parent's record buffer, cut to the link
// length; empty for a file without parent.  out holds kKeyBufferSize bytes.
char* LinkPrefix(char* out, const RecordFile& file);

// RECORD_NO of files 1 to 7: the contact's number in the contact, the
// number of the contact it belongs to in a sub-record (the start of its key
// 1).  REQUIRES a file other than the categories list.
FieldRef LinkField(FileId file);

// Whether text begins with prefix (an empty prefix begins every text).
bool StartsWith(const char* text, const char* prefix);

}  // namespace qv
