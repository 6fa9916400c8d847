/*
 * Reads text from memory or a file in blocks and hands it on byte by byte or line by line. The
 * sources share one Read convention: a positive count, 0 at the end, -1 on an error. Utf8Bytes
 * sits on top of another source and converts on the way, while ByteReader and LineReader draw on a
 * source through ReadBlock and buffer what is not yet used. HasLine loads nothing while a line is
 * waiting, and answers false once a fault is recorded.
 */
#include "exchange/text_source.h"

#include <cstring>
#include <vector>

#include "exchange/text_encoding.h"

namespace qv {

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// Appends the next block of the source to the buffer: the count, 0 at the
// end, -1 after a read error.
long ReadBlock(ByteSource& source, std::string& buffer) {
  // Read into a block of its own and appended: a short source (one card in
  // memory) costs its bytes, not a block's.
  static thread_local std::vector<char> block(kBlockSize);
  const long count = source.Read(block.data(), kBlockSize);
  // The block is shared by all readers on a thread, so its bytes are copied out before another
  // read can overwrite them.
  if (count > 0) buffer.append(block.data(), static_cast<std::size_t>(count));
  return count;
}

}  // namespace

long MemoryBytes::Read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, rest_.size());
  std::memcpy(buffer, rest_.data(), count);
  rest_.remove_prefix(count);
  return static_cast<long>(count);
}

// A file that cannot be opened is not reported here: the first Read answers -1.
FileBytes::FileBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

FileBytes::~FileBytes() {
  if (file_ != nullptr) std::fclose(file_);
}

long FileBytes::Read(char* buffer, std::size_t size) {
  if (file_ == nullptr) return -1;
  const std::size_t count = std::fread(buffer, 1, size, file_);
  // Bytes read before an error are still handed over; the error shows only when none came.
  if (count == 0 && std::ferror(file_)) return -1;
  return static_cast<long>(count);
}

Utf8Bytes::Utf8Bytes(ByteSource& source, std::string_view charset)
    : source_(source), charset_(charset), passThrough_(IsUtf8Charset(charset)) {}

// The character set must be one KnownCharset accepts: with any other, nothing lands in pending_
// and the 0 returned reads as the end.
long Utf8Bytes::Read(char* buffer, std::size_t size) {
  if (passThrough_) return source_.Read(buffer, size);
  if (pending_.empty()) {
    // A converted byte takes at most three: read a third of the room.
    std::string raw(std::max<std::size_t>(size / 3, 1), '\0');
    // A room of 65536 bytes takes 21845 raw ones, at most 65535 converted. In a room below three
    // bytes the surplus waits in pending_ for the next calls.
    const long count = source_.Read(raw.data(), raw.size());
    if (count <= 0) return count;
    raw.resize(static_cast<std::size_t>(count));
    CharsetToUtf8(raw, charset_, pending_);
  }
  const std::size_t count = std::min(size, pending_.size());
  std::memcpy(buffer, pending_.data(), count);
  pending_.erase(0, count);
  return static_cast<long>(count);
}

bool ByteReader::Fill(std::size_t wanted) {
  while (buffer_.size() - position_ < wanted && !ended_) {
    // Used bytes are dropped only once they make up half the buffer, so the rest is not moved down
    // at every block.
    if (position_ > 0 && position_ >= buffer_.size() / 2) {
      buffer_.erase(0, position_);
      position_ = 0;
    }
    const long count = ReadBlock(source_, buffer_);
    if (count <= 0) {
      ended_ = true;
      failed_ = count < 0;
    }
  }
  return buffer_.size() - position_ >= wanted;
}

// Ahead 0 is the next byte. The cast keeps FFh at 255, distinct from the -1 for the end.
int ByteReader::Peek(std::size_t ahead) {
  if (!Fill(ahead + 1)) return -1;
  return static_cast<unsigned char>(buffer_[position_ + ahead]);
}

void ByteReader::Skip(std::size_t count) {
  Fill(count);
  position_ = std::min(buffer_.size(), position_ + count);
}

LineReader::LineReader(ByteSource& source, std::size_t maxLength)
    : source_(source), maxLength_(maxLength) {}

// Gives fewer bytes when the source is shorter. It shows the start of the text only until Load
// drops lines from the buffer, and the view lasts only until the buffer changes.
std::string_view LineReader::Start(std::size_t count) {
  while (buffer_.size() < count && !ended_) {
    const long read = ReadBlock(source_, buffer_);
    if (read <= 0) {
      ended_ = true;
      if (read < 0) fault_ = TextFault{1, "the file cannot be read"};
    }
  }
  return std::string_view(buffer_).substr(0, count);
}

bool LineReader::HasLine() {
  if (fault_ || finished_) return false;
  if (loaded_) return true;
  loaded_ = Load();
  return loaded_;
}

bool LineReader::Load() {
  if (!started_) {
    started_ = true;
    if (Start(3) == "\xEF\xBB\xBF") nextStart_ = 3;
  }
  lineStart_ = nextStart_;
  std::size_t scanned = lineStart_;
  for (;;) {
    const std::size_t end = buffer_.find('\n', scanned);
    const bool found = end != std::string::npos;
    const std::size_t stop = found ? end : buffer_.size();
    if (const void* nul = std::memchr(buffer_.data() + scanned, '\0', stop - scanned)) {
      // Columns count from 1 at the line's start, after a byte order mark if there is one.
      const std::size_t column = static_cast<const char*>(nul) - buffer_.data() - lineStart_ + 1;
      fault_ = TextFault{number_ + 1,
                         "NUL byte at column " + std::to_string(column) + ": not a text file"};
      return false;
    }
    scanned = stop;
    std::size_t length = stop - lineStart_;
    const bool complete = found || ended_;
    if (complete && length > 0 && buffer_[stop - 1] == '\r') --length;
    // A line begun may still lose its CR: one byte more is not too long yet.
    if (length > maxLength_ + (complete ? 0 : 1)) {
      fault_ = TextFault{number_ + 1, "line longer than " + std::to_string(maxLength_) + " bytes"};
      return false;
    }
    if (complete) {
      // "a\nb" gives two lines, "a\n" just one, and an empty source none.
      if (!found && length == 0) {  // the end, after a last LF
        finished_ = true;
        return false;
      }
      ++number_;
      nextStart_ = found ? end + 1 : buffer_.size();
      // A view into buffer_, so it holds only until the next Load, which may move or drop these
      // bytes.
      line_ = std::string_view(buffer_).substr(lineStart_, length);
      return true;
    }
    // Keep the line begun, drop what is before it, and read on.
    buffer_.erase(0, lineStart_);
    // The offsets move down with the bytes: a line begun at 60000 and searched up to 65536 now
    // starts at 0, and the search resumes at 5536.
    scanned -= lineStart_;
    lineStart_ = nextStart_ = 0;
    const long read = ReadBlock(source_, buffer_);
    if (read <= 0) {
      // The loop goes round once more with ended_ set, so that a last line without LF is still
      // delivered.
      ended_ = true;
      if (read < 0) {
        fault_ = TextFault{number_ + 1, "the file cannot be read"};
        return false;
      }
    }
  }
}

}  // namespace qv
