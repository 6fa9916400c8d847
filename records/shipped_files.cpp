/*
 * Judges a data directory by which of the program's files it holds, and copies the shipped
 * categories list into one that holds none. The copy depends on that judgement, made just before
 * it. The source is the first folder of the search path that has both the data file and its index,
 * and the copy succeeds or is undone as a pair.
 */
#include "records/shipped_files.h"

#include "records/application_files.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "engine/transaction.h"
#include "platform/fs.h"

namespace qv {

namespace {

std::string InDirectory(const std::string& directory, const char* name) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
}

bool Present(const std::string& directory, const char* name) {
  return platform::KindOf(InDirectory(directory, name)) != platform::PathKind::Missing;
}

}  // namespace

DirectoryContents DataDirectoryContents(const std::string& directory) {
  if (Present(directory, kJournalName)) return DirectoryContents::Database;
  bool categories = false;
  for (int number = 1; number <= kApplicationFileCount; ++number) {
    const FileId file = FileIdOf(number);
    // An index counts for its file even when the data file is gone, so a damaged database is not
    // taken for a new directory.
    bool present = Present(directory, ApplicationFileOf(file).dataFileName);
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(file, key) > 0)
        present = present || Present(directory, KeyDefinitionOf(file, key).fileName);
    if (!present) continue;
    if (file != FileId::Categories) return DirectoryContents::Database;
    // Only noted, not returned: a later file number may still show that this is a database.
    categories = true;
  }
  return categories ? DirectoryContents::CategoriesOnly : DirectoryContents::Nothing;
}

bool ProvideShippedCategories(const std::string& directory) {
  const char* dataName = ApplicationFileOf(FileId::Categories).dataFileName;
  const char* indexName = KeyDefinitionOf(FileId::Categories, 1).fileName;
  const std::string data = InDirectory(directory, dataName);
  const std::string index = InDirectory(directory, indexName);
  if (platform::KindOf(data) == platform::PathKind::File) return true;
  // The data file is known to be missing here, so a lone categories index also ends in false and
  // is left as it is.
  if (DataDirectoryContents(directory) != DirectoryContents::Nothing) return false;
  // The search path, not the current directory: that may be any folder.
  const std::string searchPath = FileSearchPath();
  std::size_t from = 0;
  // The last folder sets from to size + 1, which ends the loop; an empty path or a trailing ':'
  // gives one empty folder, which is skipped.
  while (from <= searchPath.size()) {
    std::size_t end = searchPath.find(':', from);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(from, end - from);
    from = end + 1;
    if (folder.empty()) continue;
    const std::string shippedData = InDirectory(folder, dataName);
    const std::string shippedIndex = InDirectory(folder, indexName);
    if (platform::KindOf(shippedData) != platform::PathKind::File ||
        platform::KindOf(shippedIndex) != platform::PathKind::File)
      continue;
    // Each copy is a new file, its owner's alone; a name already taken (a
    // link planted there, or the user's own index) is never written over.
    const bool dataCopied = platform::CopyToNewFile(shippedData, data) == 0;
    if (dataCopied && platform::CopyToNewFile(shippedIndex, index) == 0) return true;
    // The data file is removed only if this call made it. The search stops here too: after a
    // failed copy no later folder is tried.
    if (dataCopied) platform::RemoveFile(data);
    return false;
  }
  return false;
}

}  // namespace qv
