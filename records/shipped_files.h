// The categories list a new data directory starts with: the shipped
// "CTGRIE1.DAT" and its index, found along the file search path (beside
// the program, or in <prefix>/share/quorvantel once installed).  Whether a
// directory is new is decided here too, for the program and the tools
// alike.
#pragma once

#include <string>

namespace qv {

// What a data directory holds of the program's files before they are
// opened.
enum class DirectoryContents {
  Nothing,         // none of the data and index files, no journal: new
  CategoriesOnly,  // (part of) the categories list and nothing else
  Database,        // a file of the contacts or of their records, or a journal
};
DirectoryContents DataDirectoryContents(const std::string& directory);

// Copies the shipped categories list into a directory that holds none of
// the files (DirectoryContents::Nothing); a directory holding any of them
// is never written to, so that an existing database that lost its list
// shows it missing instead of silently taking the shipped one.  True when
// the directory has a list afterwards (false: it had files but no list,
// none was found to copy, or the copy failed; the directory is then left
// without a partial copy).
// REQUIRES: FileSearchPathInit has run.
bool ProvideShippedCategories(const std::string& directory);

}  // namespace qv
