// Window files: the ready-drawn screens (".ZVW") and help texts (".ZVH")
// that the program loads at start-up, one window per record (byte layout in
// formats/wfile_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/wfile_format.h"
#include "screen/window.h"

namespace qv {

// Results of LoadWindowFile and LoadWindow (the values are the error
// numbers the program reports).
enum class WindowFileResult : int {
  RecordEnd = -1,  // LoadWindow only: the source ended before the record
  Loaded = 0,
  NotOpened = 2,
  NotFound = 3,
  WindowNotCreated = 8,
  TooFewLines = 10,
  ReadError = 100,
};

struct WindowSet {
  // The file name to look for; replaced by the full path it was found under.
  std::string path;
  // windows[n] is window number n of the file, null when absent.
  std::array<Window*, 256> windows{};
  uint8_t fillCharacter = ' ';
  uint8_t fillAttribute = 0x0F;
  uint8_t lines = 25;
  Window* mainWindow = nullptr;  // null when the file has none
  // The file's date stamp in DOS form; 0 while the platform layer offers no
  // file dates.
  uint16_t fileDate = 0;
};

// The four status item positions the main loop keeps up to date, as the
// last window file with status items gave them (all off before that).
StatusItems& ScreenStatusItems();

// The directory list (":"-separated) searched, after the current directory,
// for the program's read-only files.  The main loop's start-up installs the
// file search path; without it only the current directory is searched.
// Returns the hook it replaces.
using SearchPathFunction = const char* (*)();
SearchPathFunction SetFileSearchPathHook(SearchPathFunction hook);

// Loads set.path: every window hidden, the fill pattern and the status item
// positions set from the header.  Returns one of the results above; on any
// failure every window already loaded has been closed again.
WindowFileResult LoadWindowFile(WindowSet& set);
// Closes every window of the set (main window included) and nulls them.
void CloseWindowSet(WindowSet& set);

// Makes one window from a record: a window already in the handle is closed
// first, and the new one is shown when the old one was visible.  Returns
// false (handle null) when the window cannot be opened.
bool MakeWindow(const WindowRecord& record, Window*& handle);
// Reads the next window record from the source and makes it: Loaded,
// WindowNotCreated, ReadError, or RecordEnd when the source ended before
// the record.
WindowFileResult LoadWindow(ByteSource& source, Window*& handle);

// A read-only file of the program, read whole into memory when it is opened
// (one read, no locks: nobody writes these files while the program runs),
// then read record by record from there.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // Reads fullPath whole; false when it cannot be opened or read.
  bool Open(const std::string& fullPath);
  void Close();
  bool IsOpen() const { return open_; }
  int64_t Length();
  long Read(uint8_t* into, std::size_t count) override;
  int64_t Position() override;
  bool Seek(int64_t position) override;

 private:
  bool open_ = false;
  std::string bytes_;
  std::size_t position_ = 0;
};

// The full path of a read-only file of the program: name itself when it
// has a directory part, otherwise the first match in the current directory
// and along the file search path.  "" when none exists.
std::string FindProgramFile(const std::string& name);

}  // namespace qv
