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

bool initialized = false;
uint8_t* block = nullptr;
std::size_t blockSize = 0;
bool owned = false;
bool fromParent = false;

// Where each text field sits and how many bytes it has, terminator included.
struct TextField {
  int offset;
  int limit;
};
constexpr TextField kTextFields[] = {{kOperatorNameOffset, kOperatorNameLimit},
                                     {kProgramNameOffset, kProgramNameLimit},
                                     {kMakerTextOffset, kMakerTextLimit},
                                     {kFurtherTextOffset, kFurtherTextLimit}};

bool CarriesName(const uint8_t* candidate, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::memcmp(candidate, name, length + 1) == 0) return true;
  const uint8_t prefix = candidate[0];
  return prefix != kEmptyLengthPrefix && prefix == length &&
         std::memcmp(candidate + 1, name, length) == 0;
}

void WriteText(int offset, int limit, const std::string& text) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(limit - 1));
  std::memset(block + offset, 0, static_cast<std::size_t>(limit));
  std::memcpy(block + offset, text.data(), length);
}

std::string ReadText(int offset, int limit) {
  if (block == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(block + offset);
  return std::string(text, strnlen(text, static_cast<std::size_t>(limit - 1)));
}

// A length-prefixed text becomes zero-terminated in place.  A length that
// does not fit the field with its terminator (limit - 1 characters at most)
// empties the text rather than running into the next field.
void PrefixedToTerminated(int offset, int limit) {
  uint8_t* field = block + offset;
  const int length = field[0];
  if (length > limit - 1) {
    std::memset(field, 0, static_cast<std::size_t>(limit));
    return;
  }
  std::memmove(field, field + 1, static_cast<std::size_t>(length));
  std::memset(field + length, 0, static_cast<std::size_t>(limit - length));
}

void SetUpOwnBlock() {
  WriteText(kOperatorNameOffset, kOperatorNameLimit, kOwnOperatorName);
  WriteText(kProgramNameOffset, kProgramNameLimit, ProgramPath().name);
  block[kAccessLevelOffset] = 0;
  WriteText(kMakerTextOffset, kMakerTextLimit, kOwnMakerText);
  WriteText(kFurtherTextOffset, kFurtherTextLimit, "");
  block[kTextFormatOffset] = 'C';
  fromParent = false;
}

void SetUpReceivedBlock() {
  fromParent = true;
  if (block[kTextFormatOffset] != 'P') return;
  for (const TextField& field : kTextFields) PrefixedToTerminated(field.offset, field.limit);
  block[kTextFormatOffset] = 'C';
}

// A received block stays the parent's: this program only unmaps it.
void LetGoOfBlock() {
  if (block == nullptr) return;
  if (owned)
    DosFree(block);
  else
    platform::DetachSharedBlock(block, blockSize);
  block = nullptr;
  owned = false;
  fromParent = false;
}

uint8_t* AttachHandedOverBlock(const char* name, std::size_t size) {
  for (int i = 1; i < ArgCount(); ++i) {
    const char* argument = ArgValue(i);
    if (std::strncmp(argument, kHandOverPrefix, 4) != 0) continue;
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
    block = received;
    blockSize = size;
    owned = false;
    return {true, false};
  }
  block = static_cast<uint8_t*>(DosAllocHigh(size));
  if (block == nullptr) return {};
  blockSize = size;
  std::memset(block, 0, size);
  std::memcpy(block, name, std::strlen(name) + 1);
  const uint32_t total = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) block[kBlockSizeOffset + i] = static_cast<uint8_t>(total >> (8 * i));
  owned = true;
  return {true, true};
}

void GlobalBlockInit() {
  if (initialized) return;
  initialized = true;
  const BlockSearch search = FindOrMakeBlock(kGlobalBlockName, kGlobalBlockDataSize);
  if (!search.available) {
    ConsoleWrite("Unable To Locate/Allocate The Requested Global Variable Space");
    ConsoleWrite("\n\r");
    platform::NoteFailure("Unable To Locate/Allocate The Requested Global Variable Space");
    platform::ExitProgram(1);
  }
  ProgramPathInit();
  if (search.owned)
    SetUpOwnBlock();
  else
    SetUpReceivedBlock();
  platform::RegisterExitAction(LetGoOfBlock);
  FileSearchPathInit();
}

uint8_t* GlobalBlockAddress() { return block; }
bool BlockFromParent() { return fromParent; }

std::string OperatorName() { return ReadText(kOperatorNameOffset, kOperatorNameLimit); }
std::string BlockProgramName() { return ReadText(kProgramNameOffset, kProgramNameLimit); }
std::string MakerText() { return ReadText(kMakerTextOffset, kMakerTextLimit); }
int OperatorAccessLevel() { return block == nullptr ? 0 : block[kAccessLevelOffset]; }

void ReleaseGlobalBlockForTests() {
  LetGoOfBlock();
  initialized = false;
}

}  // namespace qv
