// The engine's error state, the report file and the fatal error screen.
#include "engine/io_error.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/internal/journal.h"
#include "engine/locking.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qv {

uint16_t IoError = 0;
uint16_t IoErrorPending = 0;

namespace {

// What the last reported error concerned, for the cause handed to the fatal
// error handler.
struct ReportedError {
  std::string fileName;
  int32_t recordNumber = 0;
  int systemError = 0;
};

// The fatal path: the program's hook and handler, whether the hook has run,
// and whether the path has begun (from then on an error, in the hook's
// closing or while the handler waits, is not reported again).
struct FatalPath {
  FatalErrorFunction hook = nullptr;
  FatalErrorHandler handler = nullptr;
  bool hookCalled = false;
  bool reporting = false;
  ReportedError lastReported;
};
FatalPath fatal;

struct ErrorEntry {
  unsigned number;
  const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {1000, "Record size is greater than max record size"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than max key length"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1006, "Index File is damaged"},
    {1007, "Memo chain is damaged"},
    {1008, "Transaction journal needs recovery"},
    {1009, "File lies outside the journal's directory"},
    {1010, "Data File is damaged"},
    {1011, "File is empty or cut short"},
    {2000, "Illegal attempt to alter STATUS record"},
};

// Www Mmm dd hh:mm:ss yyyy, English names, 24-hour clock.
std::string TimeStamp() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::CalendarDate date = platform::Today();
  platform::ClockTime time = platform::Now();
  char text[40];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d",
                kDays[(date.weekday % 7 + 7) % 7], kMonths[(date.month + 11) % 12], date.day,
                time.hour, time.minute, time.second, date.year);
  return text;
}

// Written whole under a new name and renamed into place, so that a link
// planted under the report's name is never followed; a write-protected
// report, or one that cannot be made, means no report.
void WriteReportFile(unsigned number, const DataFile* file, int32_t recordNumber) {
  std::string report = FormatErrorReport(TimeStamp(), number, file ? file->name : "", recordNumber);
  int dosError = 0;
  platform::WriteFileInPlace(kErrorReportName, report.data(), report.size(), &dosError);
}

// What the fatal path tells the handler: the error as the check recorded it.
FatalError DescribeError(unsigned number) {
  FatalError error;
  error.number = number;
  error.fileName = fatal.lastReported.fileName;
  error.recordNumber = fatal.lastReported.recordNumber;
  error.systemError = fatal.lastReported.systemError;
  error.changeSaved = CommittedChangesAwaitNextStart();
  return error;
}

[[noreturn]] void EndOnFatalError(unsigned number) {
  fatal.reporting = true;
  const FatalError error = DescribeError(number);
  if (fatal.hook != nullptr && !fatal.hookCalled) {
    fatal.hookCalled = true;
    ClearIoError();
    fatal.hook();  // an error in here is dropped (see CheckedCall)
  }
  if (fatal.handler != nullptr)
    fatal.handler(error);
  else
    std::fprintf(stderr, "%s\n", error.Cause().c_str());
  platform::ExitProgram(1);
}

}  // namespace

// Called by InitEngine.
void ResetErrorStateForStart() {
  fatal.hookCalled = false;
  fatal.reporting = false;
}

bool IsDamageError(unsigned number) {
  return number == kErrorIndexDamaged || number == kErrorMemoChainDamaged ||
         number == kErrorDataFileDamaged || number == kErrorFileCutShort;
}

const char* ErrorText(unsigned number) {
  for (const ErrorEntry& entry : kErrorTexts)
    if (entry.number == number) return entry.text;
  return "UnRecognized";
}

void ErrorText(unsigned number, char* buffer, std::size_t size) {
  if (size == 0) return;
  std::strncpy(buffer, ErrorText(number), size - 1);
  buffer[size - 1] = 0;
}

std::string FormatErrorReport(const std::string& timeStamp, unsigned number, const char* fileName,
                              int32_t recordNumber) {
  std::string report = "Database I/O Fatal Error generated at " + timeStamp + "\r\n\r\n";
  report += "Error " + std::to_string(number) + " " + ErrorText(number) + "\r\n\r\n";
  if (fileName != nullptr && fileName[0] != 0) {
    report += std::string("File: ") + fileName + "\r\n";
    report += "Record: " + std::to_string(recordNumber) + "\r\n";
  }
  return report;
}

void ClearIoError() {
  IoError = 0;
  IoErrorPending = 0;
}

FatalErrorFunction SetFatalErrorHook(FatalErrorFunction hook) {
  return std::exchange(fatal.hook, hook);
}

FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler) {
  return std::exchange(fatal.handler, handler);
}

std::string FatalError::Remedy() const {
  if (!IsDamageError(number)) return "";
  const std::size_t slash = fileName.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : fileName.substr(0, slash);
  return "qvdb repair " + (directory.empty() ? "/" : directory) + " mends the damaged file";
}

std::string FatalError::Cause() const {
  std::string cause =
      "Database I/O Fatal Error " + std::to_string(number) + " (" + ErrorText(number) + ")";
  if (!fileName.empty()) cause += " in " + fileName + ", record " + std::to_string(recordNumber);
  if (systemError != 0) cause += std::string(": ") + std::strerror(systemError);
  return cause;
}

void CheckIoError(const DataFile* file, int32_t recordNumber) {
  if (IoErrorPending != 0 || IoError == 0) return;
  bool lockConflict = IoError == kErrorDiskRead && Engine().MultiUserMode;
  fatal.lastReported.systemError = platform::LastSystemError();
  fatal.lastReported.fileName = file ? file->name : "";
  fatal.lastReported.recordNumber = recordNumber;
  if (!lockConflict) WriteReportFile(IoError, file, recordNumber);
  IoErrorPending = IoError;
}

bool CheckedCall(int16_t& retryCounter, bool promptAllowed) {
  if (IoErrorPending == 0) return false;
  unsigned pending = IoErrorPending;
  bool abort = true;
  --retryCounter;
  if (pending == kErrorDiskRead && Engine().MultiUserMode) {
    abort = false;
    if (retryCounter == 0 && promptAllowed) {
      bool retry = AskLockRetry();
      if (retry)
        retryCounter = Engine().KeyRetryCount;
      else
        abort = true;
    }
  }
  if (retryCounter >= 0) ClearIoError();
  if (abort) {
    // A second error while the first is reported, or any error while the
    // program is ending on a signal: no screen (the fatal path never runs
    // twice, and may have no terminal).  The operation counts as done, so
    // that the closing goes on with the other files.
    if (fatal.reporting || platform::TerminationInProgress()) {
      if (!fatal.reporting) platform::NoteFailure(DescribeError(pending).Cause());
      ClearIoError();
      return false;
    }
    EndOnFatalError(pending);
  }
  return true;
}

}  // namespace qv
