// Paths and directories in their POSIX form: "/" separates, "/" is the root
// that a drive root used to be, there are no drive letters, and names keep
// their case.  Output buffers hold 256 bytes; a path that would be longer
// than 255 characters is a failure (the empty string), never a cut path that
// names something else.
#pragma once

namespace qv {

inline constexpr char kPathSeparator = '/';
inline constexpr char kPathListSeparator = ':';

// The current directory ("/" for the root, otherwise without a trailing
// "/").  There is only one tree, so drive is ignored.  On failure out is "/"
// and the result false.
bool GetCurrentDir(char* out, int drive);
// Drives do not exist here: the one tree is always the current "drive", so
// this changes nothing and reports success.
bool SelectDrive(char letter);
// False for an empty path; a trailing "/" is dropped unless the path is "/".
bool ChangeDir(const char* path);
// The absolute directory named by path, ending in "/" ("/" for the root),
// found by entering it and coming back; "" when path is empty or cannot be
// entered.  The current directory is unchanged afterwards.
char* CanonicalDir(char* out, const char* path);
// The absolute name of an existing file or directory (directories end in
// "/"), relative names taken from the current directory; "" when it does not
// exist.  A name ending in "/" must be a directory.
char* FullName(char* out, const char* name);
// A name with a directory part: its FullName.  Otherwise the first regular
// file of that name in the current directory and then in the directories of
// list (separated by ":"), as its FullName; "" when there is none.
char* SearchProgram(char* out, const char* name, const char* directoryList);

// Which parts SplitPath found.
inline constexpr int kSplitWildcards = 0x01;
inline constexpr int kSplitExtension = 0x02;
inline constexpr int kSplitName = 0x04;
inline constexpr int kSplitDirectory = 0x08;
// Splits path into its directory (up to and including the last "/"), name,
// and extension (from the last "." of the last part, the "." included; a
// leading "." and the names "." and ".." are part of the name).  Each of the
// three buffers holds 256 bytes.  Returns the kSplit flags of the parts found.
int SplitPath(const char* path, char* dir, char* name, char* ext);
// path made absolute: the current directory and "/" put in front of a
// relative path.
char* AddDriveAndDir(char* out, const char* path);
// The absolute form of path: the current directory when path is empty;
// otherwise made absolute, "." parts dropped, each ".." dropping the part
// before it (never past "/"), doubled "/" collapsed, no trailing "/" except
// for the root itself.  Nothing is checked on disk.
char* NormalizePath(char* out, const char* path);

}  // namespace qv
