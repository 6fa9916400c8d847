/*
 * Obtains the block shared with a parent program, or makes one, and offers its texts and access
 * level to the rest of the program. GlobalBlockInit drives the sequence: search the arguments,
 * allocate if nothing matches, fill or convert the texts, then register the release. All of it
 * works on the single record held, whose owned flag decides whether the block is later freed or
 * just unmapped. The readers expect zero-terminated texts, so a length-prefixed block is converted
 * before they are used.
 */
#include "app/global_block.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "records/program_paths.h"
#include "platform/process.h"
#include "platform/shared_block.h"
#include "console/console.h"
#include "util/dos_memory.h"
#include "util/process_args.h"
#include "util/strings.h"

namespace qv {

namespace {

constexpr uint8_t kEmptyLengthPrefix = 255;  // a length byte of 255 reads as empty
constexpr const char* kOwnOperatorName = "********";
constexpr const char* kOwnMakerText = "Morvane Systems Associates";

// The block this program holds: received from a parent (mapped) or made
// here (owned).
struct HeldBlock {
  // Set before the search and left set by LetGoOfBlock, so a later GlobalBlockInit does nothing,
  // even after the block is gone.
  bool initialized = false;
  uint8_t* block = nullptr;
  std::size_t size = 0;
  bool owned = false;
  bool fromParent = false;
};
HeldBlock held;

// Where each text field sits and how many bytes it has, terminator included.
struct TextField {
  int offset;
  int limit;
};
constexpr TextField kTextFields[] = {{kOperatorNameOffset, kOperatorNameLimit},
                                     {kProgramNameOffset, kProgramNameLimit},
                                     {kMakerTextOffset, kMakerTextLimit},
                                     {kFurtherTextOffset, kFurtherTextLimit}};

// Accepts both text formats, since the name is tested before the format byte is looked at: eight
// letters and a zero, or the byte 8 and the same letters.
bool CarriesName(const uint8_t* candidate, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::memcmp(candidate, name, length + 1) == 0) return true;
  const uint8_t prefix = candidate[0];
  return prefix != kEmptyLengthPrefix && prefix == length &&
         std::memcmp(candidate + 1, name, length) == 0;
}

// Clearing the whole field first removes any older, longer text and supplies the terminator. With
// a limit of 9, a ten-character text keeps its first 8.
void WriteText(int offset, int limit, const std::string& text) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(limit - 1));
  std::memset(held.block + offset, 0, static_cast<std::size_t>(limit));
  std::memcpy(held.block + offset, text.data(), length);
}

std::string ReadText(int offset, int limit) {
  if (held.block == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(held.block + offset);
  return std::string(text, strnlen(text, static_cast<std::size_t>(limit - 1)));
}

// A length-prefixed text becomes zero-terminated in place.  A length that
// does not fit the field with its terminator (limit - 1 characters at most)
// empties the text rather than running into the next field.
void PrefixedToTerminated(int offset, int limit) {
  uint8_t* field = held.block + offset;
  const int length = field[0];
  if (length > limit - 1) {
    std::memset(field, 0, static_cast<std::size_t>(limit));
    return;
  }
  // The ranges overlap, hence memmove. The bytes 3, 'A', 'B', 'C' become 'A', 'B', 'C', and the
  // rest of the field is zeroed.
  std::memmove(field, field + 1, static_cast<std::size_t>(length));
  std::memset(field + length, 0, static_cast<std::size_t>(limit - length));
}

void SetUpOwnBlock() {
  WriteText(kOperatorNameOffset, kOperatorNameLimit, kOwnOperatorName);
  WriteText(kProgramNameOffset, kProgramNameLimit, ProgramPath().name);
  held.block[kAccessLevelOffset] = 0;
  WriteText(kMakerTextOffset, kMakerTextLimit, kOwnMakerText);
  WriteText(kFurtherTextOffset, kFurtherTextLimit, "");
  held.block[kTextFormatOffset] = 'C';
  held.fromParent = false;
}

void SetUpReceivedBlock() {
  held.fromParent = true;
  // The conversion rewrites the block in place, so the mark must change with it. A second pass
  // would take a first letter for a length: 'A' is 65, more than the 8 an operator name may have,
  // and the name would be emptied.
  if (held.block[kTextFormatOffset] != 'P') return;
  for (const TextField& field : kTextFields) PrefixedToTerminated(field.offset, field.limit);
  held.block[kTextFormatOffset] = 'C';
}

// A received block stays the parent's: this program only unmaps it.
void LetGoOfBlock() {
  if (held.block == nullptr) return;
  if (held.owned)
    DosFree(held.block);
  else
    platform::DetachSharedBlock(held.block, held.size);
  held.block = nullptr;
  held.owned = false;
  held.fromParent = false;
}

uint8_t* AttachHandedOverBlock(const char* name, std::size_t size) {
  for (int i = 1; i < ArgCount(); ++i) {
    const char* argument = ArgValue(i);
    if (std::strncmp(argument, kHandOverPrefix, 4) != 0) continue;
    // DecodeBlockAddress reads eight characters without checking for the end of the text, so
    // shorter arguments are passed over here.
    if (std::strlen(argument + 4) < static_cast<std::size_t>(kEncodedAddressLength)) continue;
    auto* candidate =
        static_cast<uint8_t*>(platform::AttachSharedBlock(DecodeBlockAddress(argument + 4), size));
    if (candidate == nullptr) continue;
    if (CarriesName(candidate, name)) return candidate;
    platform::DetachSharedBlock(candidate, size);
  }
  return nullptr;
}

}  // namespace

// The low nibble comes first, so "21" is the byte 12h. Nibbles 10 to 15 travel as ':' to '?', not
// as hex letters: 'A' would decode as 1.
uint32_t DecodeBlockAddress(const char* text) {
  assert(text != nullptr);
  uint32_t address = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t low = static_cast<uint8_t>(text[2 * byte]) & 0x0F;
    const uint32_t high = static_cast<uint8_t>(text[2 * byte + 1]) & 0x0F;
    address |= (low | high << 4) << (8 * byte);
  }
  return address;
}

std::string EncodeBlockAddress(uint32_t address) {
  std::string text;
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t value = (address >> (8 * byte)) & 0xFF;
    text += static_cast<char>('0' + (value & 0x0F));
    text += static_cast<char>('0' + (value >> 4));
  }
  return text;
}

BlockSearch FindOrMakeBlock(const char* name, int dataSize) {
  const std::size_t size = static_cast<std::size_t>(dataSize) + kGlobalBlockHeaderSize;
  if (uint8_t* received = AttachHandedOverBlock(name, size)) {
    held.block = received;
    held.size = size;
    held.owned = false;
    return {true, false};
  }
  held.block = static_cast<uint8_t*>(DosAllocHigh(size));
  if (held.block == nullptr) return {};
  held.size = size;
  std::memset(held.block, 0, size);
  // The name and its zero must fit in the 9 bytes before kBlockSizeOffset, or the size written
  // next would overwrite its end.
  std::memcpy(held.block, name, std::strlen(name) + 1);
  const uint32_t total = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i)
    held.block[kBlockSizeOffset + i] = static_cast<uint8_t>(total >> (8 * i));
  held.owned = true;
  return {true, true};
}

void GlobalBlockInit() {
  if (held.initialized) return;
  held.initialized = true;
  const BlockSearch search = FindOrMakeBlock(kGlobalBlockName, kGlobalBlockDataSize);
  if (!search.available) {
    ConsoleWrite("Unable To Locate/Allocate The Requested Global Variable Space");
    ConsoleWrite("\n\r");
    platform::NoteFailure("Unable To Locate/Allocate The Requested Global Variable Space");
    platform::ExitProgram(1);
  }
  // Must come before SetUpOwnBlock, which copies the program's name out of ProgramPath.
  ProgramPathInit();
  if (search.owned)
    SetUpOwnBlock();
  else
    SetUpReceivedBlock();
  platform::RegisterExitAction(LetGoOfBlock);
  FileSearchPathInit();
}

uint8_t* GlobalBlockAddress() { return held.block; }
bool BlockFromParent() { return held.fromParent; }

std::string OperatorName() { return ReadText(kOperatorNameOffset, kOperatorNameLimit); }
std::string BlockProgramName() { return ReadText(kProgramNameOffset, kProgramNameLimit); }
std::string MakerText() { return ReadText(kMakerTextOffset, kMakerTextLimit); }
int OperatorAccessLevel() { return held.block == nullptr ? 0 : held.block[kAccessLevelOffset]; }

void ReleaseGlobalBlockForTests() {
  // Initializing again registers LetGoOfBlock once more; its null check lets a repeated run at
  // exit find nothing to do.
  LetGoOfBlock();
  held.initialized = false;
}

}  // namespace qv
