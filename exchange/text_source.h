// Text read in blocks, from a file or from memory, so that a reader of a
// file of any size holds one block and the line or field it is in, never
// the whole file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 after a
  // read error.
  virtual long Read(char* buffer, std::size_t size) = 0;
};

class MemoryBytes : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : rest_(bytes) {}
  long Read(char* buffer, std::size_t size) override;

 private:
  std::string_view rest_;
};

class FileBytes : public ByteSource {
 public:
  explicit FileBytes(const std::string& path);
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  long Read(char* buffer, std::size_t size) override;

 private:
  std::FILE* file_ = nullptr;
};

// Bytes of a single-byte character set (see CharsetToUtf8) as UTF-8; UTF-8
// passes as it is.  REQUIRES KnownCharset(charset).
class Utf8Bytes : public ByteSource {
 public:
  Utf8Bytes(ByteSource& source, std::string_view charset);
  long Read(char* buffer, std::size_t size) override;

 private:
  ByteSource& source_;
  std::string charset_;
  bool passThrough_;
  std::string pending_;  // converted bytes that did not fit the caller's buffer
};

struct TextFault {
  int line = 0;
  std::string message;
};

// The bytes of a source one after another, with as much look-ahead as a
// reader asks for (the buffer grows to hold it).
class ByteReader {
 public:
  explicit ByteReader(ByteSource& source) : source_(source) {}
  // The byte `ahead` places on, or -1 past the end (or after a read error:
  // see ReadFailed).
  int Peek(std::size_t ahead = 0);
  void Skip(std::size_t count = 1);
  bool ReadFailed() const { return failed_; }

 private:
  bool Fill(std::size_t wanted);

  ByteSource& source_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// The physical lines of a source, numbered from 1: LF ends a line (a CR
// before it is dropped); a last line without its LF counts when it holds
// anything.  A UTF-8 byte-order mark at the start is passed over.  Refused,
// naming the line: a NUL byte, a line longer than `maxLength`, a read error.
class LineReader {
 public:
  LineReader(ByteSource& source, std::size_t maxLength);
  // The first bytes of the source, before any line is read (at most `count`).
  std::string_view Start(std::size_t count);
  // Whether a line is there; false at the end and after a fault.
  bool HasLine();
  // REQUIRES HasLine(); valid until Advance.
  std::string_view Line() const { return line_; }
  int Number() const { return number_; }
  void Advance() { loaded_ = false; }
  const std::optional<TextFault>& Fault() const { return fault_; }

 private:
  bool Load();

  ByteSource& source_;
  std::size_t maxLength_;
  std::string buffer_;
  std::size_t lineStart_ = 0, nextStart_ = 0;
  std::string_view line_;
  int number_ = 0;
  bool loaded_ = false, ended_ = false, started_ = false, finished_ = false;
  std::optional<TextFault> fault_;
};

}  // namespace qv
