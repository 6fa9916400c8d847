/*
 * Turns files of window records into open windows, and serves the bytes of such files from memory.
 * LoadWindowFile drives the path: it clears the set, finds the file through the search-path hook,
 * reads it whole into a FileSource, then takes the header and after it one record at a time, each
 * going to MakeWindow. The header has to be read first because the records follow it in the same
 * stream. The hook and the status items are shared state outside any set; the windows stay with
 * the caller's WindowSet until CloseWindowSet.
 */
#include "screen/window_file.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/files.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "util/paths.h"
#include "util/strings.h"

namespace qv {

namespace {

const char* NoSearchPath() { return ""; }

// Larger than any window, help or menu file the compiler makes.
constexpr std::size_t kMaxResourceFileBytes = 16u << 20;

void ReportTooFewLines(int needed) {
  std::string message =
      "\r\nUnsupported Video Mode, Not Enough Lines Available.  Needs :" + std::to_string(needed);
  ConsoleWrite(message.c_str());
  DelayMs(4000);
  ConsoleWrite("\r\n");
}

WindowFileResult FromReadStatus(ReadStatus status) {
  return status == ReadStatus::Ok ? WindowFileResult::Loaded : WindowFileResult::ReadError;
}

// Loads the records after the header into set.windows until the file ends.
WindowFileResult LoadRecords(FileSource& file, WindowSet& set) {
  for (;;) {
    WindowRecord record;
    ReadStatus status = ReadWindowRecord(file, record);
    if (status == ReadStatus::End) return WindowFileResult::Loaded;
    if (status != ReadStatus::Ok) return WindowFileResult::ReadError;
    // A number that occurs twice in the file finds its slot filled, so MakeWindow closes the
    // earlier window and the later record wins.
    if (!MakeWindow(record, set.windows[record.number])) return WindowFileResult::WindowNotCreated;
  }
}

WindowFileResult LoadOpenedFile(FileSource& file, WindowSet& set) {
  WindowFileHeader header;
  ReadStatus status = ReadWindowFileHeader(file, header);
  // The line count is the header's first byte, so a header that ends early
  // may still tell how many lines the screen needs.
  // No terminal has more lines than the screen can: a count beyond that is
  // a damaged file (or none of ours), not a request for a bigger screen.
  if (EffectiveLines(header.lines) > platform::kMaxRows) return WindowFileResult::ReadError;
  if (status == ReadStatus::Ok || status == ReadStatus::Truncated) {
    int needed = EffectiveLines(header.lines);
    if (Video().rows < needed) {
      ReportTooFewLines(needed);
      return WindowFileResult::TooFewLines;
    }
  }
  // Only failures get this far: a truncated header whose line count did fit the screen ends here
  // as ReadError.
  if (status != ReadStatus::Ok) return FromReadStatus(status);
  set.lines = header.lines;
  set.fillCharacter = header.fillCharacter;
  set.fillAttribute = header.fillAttribute;
  // From here on the load changes state outside the set. A record that fails later gets its
  // windows closed, but the fill pattern and status items stay as this header set them.
  SetFillPattern(header.fillCharacter, header.fillAttribute);
  if (header.hasStatusItems) ScreenStatusItems() = header.status;
  if (header.hasMainWindow && !MakeWindow(header.mainWindow, set.mainWindow))
    return WindowFileResult::WindowNotCreated;
  return LoadRecords(file, set);
}

SearchPathFunction fileSearchPathHook = NoSearchPath;

}  // namespace

SearchPathFunction SetFileSearchPathHook(SearchPathFunction hook) {
  return std::exchange(fileSearchPathHook, hook);
}

StatusItems& ScreenStatusItems() {
  static StatusItems items;
  return items;
}

FileSource::~FileSource() { Close(); }

bool FileSource::Open(const std::string& fullPath) {
  Close();
  int error = 0;
  open_ = platform::ReadWholeFile(fullPath.c_str(), kMaxResourceFileBytes, bytes_, &error);
  if (!open_) bytes_.clear();
  return open_;
}

void FileSource::Close() {
  open_ = false;
  bytes_ = std::string();
  position_ = 0;
}

int64_t FileSource::Length() { return open_ ? static_cast<int64_t>(bytes_.size()) : -1; }

long FileSource::Read(uint8_t* into, std::size_t count) {
  if (!open_) return -1;
  // Seek accepts positions beyond the end, so the test keeps the unsigned subtraction from
  // wrapping. With 10 bytes and position 8, a request for 5 moves 2; the next one moves 0, which
  // is how the end shows, while -1 means not open.
  std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  std::size_t moved = count < available ? count : available;
  if (moved > 0) std::memcpy(into, bytes_.data() + position_, moved);
  position_ += moved;
  return static_cast<long>(moved);
}

int64_t FileSource::Position() { return open_ ? static_cast<int64_t>(position_) : -1; }

bool FileSource::Seek(int64_t position) {
  if (!open_ || position < 0) return false;
  position_ = static_cast<std::size_t>(position);
  return true;
}

std::string FindProgramFile(const std::string& name) {
  // An empty or overlong name gives "", which LoadWindowFile reports as NotFound.
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxString)) return "";
  char found[kStringBuffer];
  const char* list = fileSearchPathHook ? fileSearchPathHook() : "";
  SearchProgram(found, name.c_str(), list ? list : "");
  return found;
}

bool MakeWindow(const WindowRecord& record, Window*& handle) {
  // Visibility has to be noted before the close, since the old window cannot be asked afterwards.
  bool wasVisible = handle != nullptr && handle->visible;
  if (handle != nullptr) CloseWindow(handle);
  const uint8_t* frame = record.frame[kTopEdge] != 0 ? record.frame.data() : nullptr;
  // The remainder keeps the title position below 12: 14 becomes 2. A record whose top edge
  // character is 0 passes a null frame.
  if (OpenWindow(record.number, record.x, record.y, record.width, record.height, record.attribute,
                 record.frameAttribute, record.shadowAttribute, frame, record.titlePosition % 12,
                 record.title.c_str()) == 0)
    return false;
  handle = TopWindow();
  for (const TextItem& item : record.items)
    WriteText(item.text.c_str(), item.attribute, item.column, item.row, handle);
  if (wasVisible) ShowWindow(Visibility::Shown, handle);
  return true;
}

WindowFileResult LoadWindow(ByteSource& source, Window*& handle) {
  WindowRecord record;
  ReadStatus status = ReadWindowRecord(source, record);
  // Unlike in LoadRecords, where End is the normal finish, the caller asked for one record here
  // and must learn that none came. The handle is untouched unless a record was read.
  if (status == ReadStatus::End) return WindowFileResult::RecordEnd;
  if (status != ReadStatus::Ok) return WindowFileResult::ReadError;
  return MakeWindow(record, handle) ? WindowFileResult::Loaded : WindowFileResult::WindowNotCreated;
}

void CloseWindowSet(WindowSet& set) {
  for (Window*& window : set.windows)
    if (window != nullptr) CloseWindow(window);
  if (set.mainWindow != nullptr) CloseWindow(set.mainWindow);
}

WindowFileResult LoadWindowFile(WindowSet& set) {
  WindowsInit();
  // The old pointers are dropped, not closed, so a set that still holds windows must go through
  // CloseWindowSet before it is loaded again.
  set.windows.fill(nullptr);
  set.mainWindow = nullptr;
  set.fileDate = 0;
  std::string found = FindProgramFile(set.path);
  if (found.empty()) return WindowFileResult::NotFound;
  FileSource file;
  if (!file.Open(found)) return WindowFileResult::NotOpened;
  // Replaced only once the file is open; after NotFound or NotOpened the set still has the name it
  // was given.
  set.path = found;
  WindowFileResult result = LoadOpenedFile(file, set);
  file.Close();
  if (result != WindowFileResult::Loaded) CloseWindowSet(set);
  return result;
}

}  // namespace qv
