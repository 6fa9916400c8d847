// The global-variable block shared with a parent menu program: who the
// operator is and how much the operator may see.  A program started by a menu
// program receives the parent's block; a program started alone makes its own.
//
// Layout (539 bytes: a 13-byte header, then the 526-byte data area; offsets
// from the start of the block, integers little-endian):
//   offset   0   9   block name "ZENTROVA", zero-terminated, or a length byte
//                    (8) followed by the 8 letters
//   offset   9   4   block size in bytes, int32 (539)
//   offset  13   9   operator name, 8 characters and a zero; "********" here
//   offset  22   9   program name: the running program's file name without
//                    extension, at most 8 characters and a zero
//   offset  31   1   operator access level 0..9; 0 in a block made here
//   offset  32  41   maker text
//   offset  73  80   a further text, empty in a block made here
//   offset 153 385   reserved
//   offset 538   1   text format: 'P' when the four texts above are
//                    length-prefixed, 'C' when they are zero-terminated
//
// Hand-over: the parent passes "ZVGV" and eight characters encoding the
// block's 32-bit address (offset low, offset high, segment low, segment high),
// each byte as two characters, low nibble first, character = nibble + 30h.
// Here the decoded value names a shared-memory object (platform/shared_block.h).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* kGlobalBlockName = "ZENTROVA";
inline constexpr int kGlobalBlockHeaderSize = 13;
inline constexpr int kGlobalBlockDataSize = 526;
inline constexpr int kGlobalBlockSize = kGlobalBlockHeaderSize + kGlobalBlockDataSize;
inline constexpr int kBlockSizeOffset = 9;
inline constexpr int kOperatorNameOffset = 13;
inline constexpr int kOperatorNameLimit = 9;
inline constexpr int kProgramNameOffset = 22;
inline constexpr int kProgramNameLimit = 9;
inline constexpr int kAccessLevelOffset = 31;
inline constexpr int kMakerTextOffset = 32;
inline constexpr int kMakerTextLimit = 41;
inline constexpr int kFurtherTextOffset = 73;
inline constexpr int kFurtherTextLimit = 80;
inline constexpr int kTextFormatOffset = 538;
static_assert(kOperatorNameOffset == kGlobalBlockHeaderSize &&
                  kProgramNameOffset == kOperatorNameOffset + kOperatorNameLimit &&
                  kAccessLevelOffset == kProgramNameOffset + kProgramNameLimit &&
                  kMakerTextOffset == kAccessLevelOffset + 1 &&
                  kFurtherTextOffset == kMakerTextOffset + kMakerTextLimit &&
                  kFurtherTextOffset + kFurtherTextLimit <= kTextFormatOffset &&
                  kTextFormatOffset < kGlobalBlockSize,
              "the block's fields follow each other inside it");
inline constexpr const char* kHandOverPrefix = "ZVGV";
inline constexpr int kEncodedAddressLength = 8;

// Start-up, once: finds or makes the block (ending the program with a message
// when neither is possible), fills the program path, sets the block up,
// registers the exit routine that lets go of the block, and builds the file
// search path (records/program_paths.h).
void GlobalBlockInit();

struct BlockSearch {
  bool available = false;
  bool owned = false;
};
// Takes the first "ZVGV" argument whose block carries `name`; otherwise makes
// a block of dataSize + 13 bytes with the name and size in its header.
BlockSearch FindOrMakeBlock(const char* name, int dataSize);

// The 32-bit address encoded in the first eight characters of text (only the
// low 4 bits of each count); REQUIRES eight readable characters.
uint32_t DecodeBlockAddress(const char* text);
// The eight characters for an address: the parent's side of the hand-over.
std::string EncodeBlockAddress(uint32_t address);

// The block (null before GlobalBlockInit) and where it came from.
uint8_t* GlobalBlockAddress();
bool BlockFromParent();

// The fields of the block as texts (CP437 bytes, never longer than their
// field allows).
std::string OperatorName();
std::string BlockProgramName();
std::string MakerText();
int OperatorAccessLevel();

// Tests: forget the block (letting go of it as the exit routine would) so
// that FindOrMakeBlock and the set-up can run again.
void ReleaseGlobalBlockForTests();

}  // namespace qv
