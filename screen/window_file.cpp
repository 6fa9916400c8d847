#include "screen/window_file.h"

#include <string>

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

// Deny-none read access: the program's resource files are only ever read.
constexpr uint16_t kReadShared = 0x00 | platform::kDosShareDenyNone;

void ReportTooFewLines(int needed) {
  std::string message = "\r\nUnsupported Video Mode, Not Enough Lines Available.  Needs :" +
                        std::to_string(needed);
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
  if (status != ReadStatus::Ok) return FromReadStatus(status);
  set.lines = header.lines;
  set.fillCharacter = header.fillCharacter;
  set.fillAttribute = header.fillAttribute;
  SetFillPattern(header.fillCharacter, header.fillAttribute);
  if (header.hasStatusItems) ScreenStatusItems() = header.status;
  if (header.hasMainWindow && !MakeWindow(header.mainWindow, set.mainWindow))
    return WindowFileResult::WindowNotCreated;
  return LoadRecords(file, set);
}

SearchPathFunction fileSearchPathHook = NoSearchPath;

}  // namespace

SearchPathFunction SetFileSearchPathHook(SearchPathFunction hook) {
  SearchPathFunction previous = fileSearchPathHook;
  fileSearchPathHook = hook;
  return previous;
}

StatusItems& ScreenStatusItems() {
  static StatusItems items;
  return items;
}

FileSource::~FileSource() { Close(); }

bool FileSource::Open(const std::string& fullPath) {
  Close();
  int error = 0;
  handle_ = platform::OpenFile(fullPath.c_str(), kReadShared, &error);
  return handle_ >= 0;
}

void FileSource::Close() {
  if (handle_ < 0) return;
  int error = 0;
  platform::CloseFile(handle_, &error);
  handle_ = -1;
}

int64_t FileSource::Length() {
  int error = 0;
  return handle_ < 0 ? -1 : platform::FileLength(handle_, &error);
}

long FileSource::Read(uint8_t* into, std::size_t count) {
  if (handle_ < 0) return -1;
  int error = 0;
  return platform::ReadFile(handle_, into, count, &error);
}

int64_t FileSource::Position() {
  int error = 0;
  return handle_ < 0 ? -1 : platform::SeekFile(handle_, 0, 1, &error);
}

bool FileSource::Seek(int64_t position) {
  int error = 0;
  return handle_ >= 0 && platform::SeekFile(handle_, position, 0, &error) == position;
}

std::string FindProgramFile(const std::string& name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxString)) return "";
  char found[kStringBuffer];
  const char* list = fileSearchPathHook ? fileSearchPathHook() : "";
  SearchProgram(found, name.c_str(), list ? list : "");
  return found;
}

bool MakeWindow(const WindowRecord& record, Window*& handle) {
  bool wasVisible = handle != nullptr && handle->visible;
  if (handle != nullptr) CloseWindow(handle);
  const uint8_t* frame = record.frame[kTopEdge] != 0 ? record.frame.data() : nullptr;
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
  set.windows.fill(nullptr);
  set.mainWindow = nullptr;
  set.fileDate = 0;
  std::string found = FindProgramFile(set.path);
  if (found.empty()) return WindowFileResult::NotFound;
  FileSource file;
  if (!file.Open(found)) return WindowFileResult::NotOpened;
  set.path = found;
  WindowFileResult result = LoadOpenedFile(file, set);
  file.Close();
  if (result != WindowFileResult::Loaded) CloseWindowSet(set);
  return result;
}

}  // namespace qv
