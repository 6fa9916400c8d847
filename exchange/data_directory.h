// Opening a data directory for the exchange tool: the same files the
// program opens, refused while the program (or another tool) holds them.
#pragma once

#include <string>

namespace qv {

enum class DataAccess {
  Read,   // the contacts must be there already
  Write,  // missing files are made, the shipped categories list copied in
          // (or an empty one made); the directory must be there, as the
          // program wants it
};

// Starts the modules the files need (dates, paths, engine) once, then opens
// every application file of `directory`.  False with a one-line reason.
bool OpenDataDirectory(const std::string& directory, DataAccess access, std::string& reason);
void CloseDataDirectory();
// The program (or another tool) has the data files of `directory` open.
bool DataDirectoryInUse(const std::string& directory);

}  // namespace qv
