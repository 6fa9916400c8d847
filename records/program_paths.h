// Three path settings read all over the program: the program's own path,
// the file search path for its read-only files (menu, window and help files),
// and the data path where the application files live.
#pragma once

#include <string>

namespace qv {

struct ProgramPathParts {
  std::string full;       // absolute path of the running program
  std::string directory;  // up to and including the last "/"
  std::string name;       // file name without extension, at most 8 characters
  std::string extension;  // from the last ".", the "." included; often empty
};

// Fills the program path from the system; when the system cannot say, the
// current directory and "UKNOWN.EXE" stand in.
void ProgramPathInit();
const ProgramPathParts& ProgramPath();

// ZVPATH, PATH and the program's directory joined with ":" (missing
// variables give empty entries), then shareDirectory when it is not empty.
// Unlike the old 255-character limit, nothing is cut: a long PATH would
// otherwise push the program's own directory out of the list.
std::string ComposeFileSearchPath(const std::string& zvpath, const std::string& path,
                                  const std::string& programDirectory,
                                  const std::string& shareDirectory);
// Builds the file search path from the environment and the program path.  An
// installed program in <prefix>/bin/ also searches <prefix>/share/quorvantel.
void FileSearchPathInit();
const std::string& FileSearchPath();

// The data path: the current directory until CheckDataPath or SetDataPath
// gives another.  Never ends in "/" unless it is the root.
const std::string& DataPath();
void SetDataPath(const std::string& path);
// The directory the application files are opened in: the data path with a
// "/" appended.
std::string DataDirectoryPrefix();

// Takes the data path from the first command-line argument: an argument that
// begins with "-" or "/" is a switch, and one that is a "ZVGV" hand-over is
// the block of a parent; both leave the data path as it is.  Anything else is
// made absolute (relative to the current directory, "." and ".." resolved);
// false when that gives no usable path (longer than 255 characters), and then
// the data path is unchanged.  The directory is not checked for existence.
bool CheckDataPath();
// True once CheckDataPath has taken the data path from the command line.
bool DataPathGiven();

// The data path split as SplitPath splits it, for the data-location item.
struct DataPathParts {
  std::string directory, name, extension;
};
const DataPathParts& DataPathSplit();

}  // namespace qv
