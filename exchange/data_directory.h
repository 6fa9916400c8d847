// Opening a data directory for the exchange tool: the same files the
// program opens.  A reader works beside the program (or another tool) that
// has them open; a writer is refused while it does.
#pragma once

#include <string>

namespace qv {

enum class DataAccess {
  // A committed state of every file, beside a writer that may have them
  // open (engine/readers.h); nothing is written, not even a recovery, and
  // every file must be there already.
  Read,
  // Read with the files held as a writer holds them (refused while another
  // program has them, the journal recovered first), for a tool that keeps
  // a file of its own beside them meanwhile; the contacts must be there.
  ReadHoldingFiles,
  // Missing files are made, the shipped categories list copied in (or an
  // empty one made); the directory must be there, as the program wants it.
  Write,
};

// Starts the modules the files need (dates, paths, engine) once, then opens
// every application file of `directory`.  False with a one-line reason.
bool OpenDataDirectory(const std::string& directory, DataAccess access, std::string& reason);
void CloseDataDirectory();
// The program (or another tool) has the data files of `directory` open.
bool DataDirectoryInUse(const std::string& directory);

}  // namespace qv
