/*
 * Builds, resolves and splits file paths and stores them in caller buffers of fixed size.
 * CanonicalDir, FullName and SearchProgram ask the file system and give an empty string when
 * nothing is found; AddDriveAndDir, NormalizePath and SplitPath work on the text, using at most
 * the name of the current directory. Directories are resolved by entering them and coming back, so
 * the current directory of the process is shared state that changes briefly during those calls.
 */
#include "util/paths.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "util/strings.h"

namespace qv {

namespace {

// Stores a whole path or fails: a path cut at 255 characters would name a
// different file.
char* StorePath(char* out, const std::string& path) {
  if (path.size() > static_cast<std::size_t>(kMaxString)) {
    out[0] = '\0';
    return out;
  }
  path.copy(out, path.size());
  out[path.size()] = '\0';
  return out;
}

std::string WithTrailingSeparator(std::string path) {
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  return path;
}

std::string Absolute(std::string_view path) {
  if (!path.empty() && path.front() == kPathSeparator) return std::string(path);
  return WithTrailingSeparator(platform::CurrentDirectory()) + std::string(path);
}

// Enters the directory, asks the platform for its name and returns. Nothing else in the process
// should rely on relative paths meanwhile. The result ends in one separator; an empty string means
// that the directory could not be entered.
std::string CanonicalDirectory(const std::string& path) {
  if (path.empty()) return {};
  // Must be read before the change, or there would be no way back.
  const std::string remembered = platform::CurrentDirectory();
  if (!platform::ChangeDirectory(path)) return {};
  const std::string entered = platform::CurrentDirectory();
  platform::ChangeDirectory(remembered);
  return WithTrailingSeparator(entered);
}

std::string FullNameOf(const std::string& name) {
  if (name.empty()) return {};
  // A trailing separator asks for a directory, so a plain file named that way is not accepted as a
  // file.
  if (name.back() == kPathSeparator) return CanonicalDirectory(name);
  switch (platform::KindOf(name)) {
    case platform::PathKind::Missing: return {};
    case platform::PathKind::Directory: return CanonicalDirectory(name);
    case platform::PathKind::File: break;
  }
  const std::size_t slash = name.rfind(kPathSeparator);
  // A bare name lies in the current directory, and a slash in first place means the root, whose
  // name substr(0, 0) would lose.
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : name.substr(0, slash);
  const std::string canonical = CanonicalDirectory(directory);
  if (canonical.empty()) return {};
  // Just the directory is resolved; the last part is added as written. With "docs/a.txt" seen from
  // /home the result is "/home/docs/a.txt" when docs is a plain directory.
  return canonical + name.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test allows start to equal the size, which covers an empty list or a separator at the end;
  // the empty piece found there is not added.
  while (start <= list.size()) {
    std::size_t end = list.find(kPathListSeparator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) parts.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GetCurrentDir(char* out, int /*drive*/) {
  const std::string current = platform::CurrentDirectory();
  if (current.empty() || current.size() > static_cast<std::size_t>(kMaxString)) {
    // A caller that ignores the result still gets a usable path, the root.
    StorePath(out, "/");
    return false;
  }
  StorePath(out, current);
  return true;
}

bool SelectDrive(char /*letter*/) { return true; }

bool ChangeDir(const char* path) {
  std::string directory(path);
  if (directory.empty()) return false;
  // One trailing separator is dropped, but a lone "/" must stay, as it would become empty.
  if (directory.size() > 1 && directory.back() == kPathSeparator) directory.pop_back();
  return platform::ChangeDirectory(directory);
}

char* CanonicalDir(char* out, const char* path) { return StorePath(out, CanonicalDirectory(path)); }

char* FullName(char* out, const char* name) { return StorePath(out, FullNameOf(name)); }

char* SearchProgram(char* out, const char* name, const char* directoryList) {
  const std::string wanted(name);
  if (wanted.empty()) return StorePath(out, {});
  // A name that contains a directory is not searched for; it is resolved as it stands.
  if (wanted.find(kPathSeparator) != std::string::npos) return StorePath(out, FullNameOf(wanted));
  std::vector<std::string> directories = SplitList(directoryList);
  // The current directory goes first, so a file there wins over one of the same name in the list.
  directories.insert(directories.begin(), ".");
  for (const std::string& directory : directories) {
    const std::string candidate = WithTrailingSeparator(directory) + wanted;
    if (platform::KindOf(candidate) != platform::PathKind::File) continue;
    const std::string full = FullNameOf(candidate);
    // A match whose full name does not fit the buffer is passed over and the search goes on.
    if (!full.empty() && full.size() <= static_cast<std::size_t>(kMaxString))
      return StorePath(out, full);
  }
  return StorePath(out, {});
}

int SplitPath(const char* path, char* dir, char* name, char* ext) {
  char whole[kStringBuffer];
  // A longer path is cut to the buffer first. The views below point into this copy, so the three
  // results joined together give the copy back.
  Substring(whole, path, 0, kMaxString);
  const std::string_view text(whole);
  const std::string_view last = LastPart(text);
  const std::string_view directory = text.substr(0, text.size() - last.size());
  std::size_t dot = last.rfind('.');
  // "." and ".." are names without extension, and so is a name whose only dot comes first, like
  // ".profile". Otherwise the last dot counts: "b.tar.gz" splits into "b.tar" and ".gz".
  if (last == "." || last == ".." || dot == 0) dot = std::string_view::npos;
  const std::string_view base = last.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : last.substr(dot);

  StorePath(dir, std::string(directory));
  StorePath(name, std::string(base));
  StorePath(ext, std::string(extension));
  int flags = 0;
  if (!directory.empty()) flags |= kSplitDirectory;
  if (!base.empty()) flags |= kSplitName;
  if (!extension.empty()) flags |= kSplitExtension;
  if (text.find_first_of("*?") != std::string_view::npos) flags |= kSplitWildcards;
  return flags;
}

// Puts the current directory in front of a relative path and does no more: "../x" in /home becomes
// "/home/../x".
char* AddDriveAndDir(char* out, const char* path) { return StorePath(out, Absolute(path)); }

char* NormalizePath(char* out, const char* path) {
  const std::string text(path);
  if (text.empty()) return StorePath(out, platform::CurrentDirectory());
  // The views point into absolute, which must live until the result is joined.
  std::vector<std::string_view> parts;
  const std::string absolute = Absolute(text);
  std::size_t start = 0;
  while (start < absolute.size()) {
    std::size_t end = absolute.find(kPathSeparator, start);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view part(absolute.data() + start, end - start);
    if (part == "..") {
      // At the root there is nothing to go up from, so ".." is ignored: "/a/./b/../c" gives "/a/c"
      // and "/../a" gives "/a". Links are not followed, since this is done on the text.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  // A separator goes before each part, so a trailing one in the input is lost; with no parts left
  // the result is the root.
  for (std::string_view part : parts) (normal += kPathSeparator) += part;
  return StorePath(out, normal.empty() ? "/" : normal);
}

}  // namespace qv
