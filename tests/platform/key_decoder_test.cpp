/*
 * Feeds raw terminal bytes to KeyDecoder and compares the decoded events, written as short text,
 * with the expected keystrokes, pasted characters and mouse presses. The table of byte strings
 * runs twice, in a single read and in one-byte reads, so a result may not depend on where a read
 * ends. The tests after the table pass their own times to Feed and Expire, with no real waiting,
 * to check the wait after Esc, split characters and very long input. Events are appended to the
 * caller's vector, and a sequence left unfinished is settled by Expire.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

// A decoded event written compactly: "k XX:YY" for a key (character, scan
// in hex), "p XX" for a pasted character ("P XX" for a paste's first) and
// "m B W" for a mouse press (buttons, wheel).
std::string Describe(const InputEvent& e) {
  char text[32];
  // The paste mark is tested before the kind, so a pasted character is not printed as a typed key.
  // A refused character inside a paste is expected as "k 00:7F", which means that its event must
  // come without the mark.
  if (e.pasted)
    std::snprintf(text, sizeof text, "%c %02X", e.pasteStart ? 'P' : 'p', e.character);
  else if (e.kind == InputEvent::Kind::Key)
    std::snprintf(text, sizeof text, "k %02X:%02X", e.character, e.scan);
  else if (e.buttons != 0)
    std::snprintf(text, sizeof text, "m %d %d @%d,%d", e.buttons, e.wheel, e.column, e.row);
  else
    std::snprintf(text, sizeof text, "m %d %d", e.buttons, e.wheel);
  // Wheel turns carry no button, so they take the last form, without a position: one step up reads
  // "m 0 -1".
  return text;
}

std::string DescribeAll(const std::vector<InputEvent>& events) {
  std::string out;
  // The separator goes in once there is text before it. No events give an empty string, which is
  // what the mouse release cases expect.
  for (const InputEvent& e : events) out += (out.empty() ? "" : ", ") + Describe(e);
  return out;
}

// Feeds the bytes in one read, then lets any partial sequence time out.
std::string Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000, out);
  // This is the earliest moment at which a partial sequence is given up. A case such as ESC [ with
  // nothing after it turns into Alt-[ here and not in Feed.
  decoder.Expire(1000 + KeyDecoder::kSequenceTimeoutMs, out);
  return DescribeAll(out);
}

// The same bytes one read each, 1 ms apart (a slow link or a split read).
std::string DecodeByteByByte(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  uint64_t now = 1000;
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // The byte gets the present time and the clock then moves on, so the Expire below sees a wait
    // of 1 ms. A sequence under way has to survive that call.
    decoder.Feed(&byte, 1, now++, out);
    decoder.Expire(now, out);
  }
  // The last byte came at now - 1, so this is one millisecond past the timeout and settles what is
  // left.
  decoder.Expire(now + KeyDecoder::kSequenceTimeoutMs, out);
  return DescribeAll(out);
}

struct KeyCase {
  // Becomes part of the test's name, after characters other than letters and digits are replaced.
  const char* name;
  // A std::string and not a plain pointer, because the Ctrl-@ case is a single zero byte, which
  // would end a C string at once.
  std::string bytes;
  // The events as DescribeAll writes them; an empty string means that the bytes must give no
  // event.
  const char* expected;
};

// What terminals send for the keys the program acts on, and the keystroke
// the PC keyboard gave for each.
const KeyCase kKeyCases[] = {
    // Plain characters, with the scan code of the key that types them.
    {"letter", "a", "k 61:1E"},
    {"capital", "X", "k 58:2D"},
    {"digit", "7", "k 37:08"},
    {"space", " ", "k 20:39"},
    {"enter", "\r", "k 0D:1C"},
    {"ctrl enter (Ctrl-J)", "\n", "k 0A:1C"},
    {"backspace DEL", "\x7f", "k 08:0E"},
    {"backspace BS", "\b", "k 08:0E"},
    {"tab", "\t", "k 09:0F"},
    {"ctrl-a", "\x01", "k 01:1E"},
    {"ctrl-z", "\x1a", "k 1A:2C"},
    {"ctrl-@", std::string(1, '\0'), "k 00:03"},
    {"esc alone", "\x1b", "k 1B:01"},
    {"esc esc", "\x1b\x1b", "k 1B:01, k 1B:01"},
    // UTF-8 to CP437.
    {"e acute", "\xc3\xa9", "k 82:00"},
    {"u umlaut", "\xc3\xbc", "k 81:00"},
    {"box corner", "\xe2\x94\x8c", "k DA:00"},
    // A character CP437 lacks is the refused key (scan code 7Fh).
    {"euro: not in CP437", "\xe2\x82\xac", "k 00:7F"},
    {"emoji: not in CP437, then a key", "\xf0\x9f\x98\x80q", "k 00:7F, k 71:10"},
    // Cursor keys: normal and application mode, grey-key character E0h.
    {"up", "\x1b[A", "k E0:48"},
    {"down app", "\x1bOB", "k E0:50"},
    {"right", "\x1b[C", "k E0:4D"},
    {"left app", "\x1bOD", "k E0:4B"},
    {"home CSI H", "\x1b[H", "k E0:47"},
    {"home SS3 H", "\x1bOH", "k E0:47"},
    {"home 1~", "\x1b[1~", "k E0:47"},
    {"home rxvt 7~", "\x1b[7~", "k E0:47"},
    {"end CSI F", "\x1b[F", "k E0:4F"},
    {"end 4~", "\x1b[4~", "k E0:4F"},
    {"end rxvt 8~", "\x1b[8~", "k E0:4F"},
    {"ins", "\x1b[2~", "k E0:52"},
    {"del", "\x1b[3~", "k E0:53"},
    {"pgup", "\x1b[5~", "k E0:49"},
    {"pgdn", "\x1b[6~", "k E0:51"},
    {"shift-up reads as up", "\x1b[1;2A", "k E0:48"},
    // Ctrl with the cursor block.
    {"ctrl-left", "\x1b[1;5D", "k E0:73"},
    {"ctrl-right", "\x1b[1;5C", "k E0:74"},
    {"ctrl-end", "\x1b[1;5F", "k E0:75"},
    {"ctrl-pgdn", "\x1b[6;5~", "k E0:76"},
    {"ctrl-home", "\x1b[1;5H", "k E0:77"},
    {"ctrl-pgup", "\x1b[5;5~", "k E0:84"},
    {"ctrl-left rxvt", "\x1bOd", "k E0:73"},
    {"ctrl-pgup rxvt", "\x1b[5^", "k E0:84"},
    {"alt-up", "\x1b[1;3A", "k 00:98"},
    // Function keys in every form.
    {"f1 SS3", "\x1bOP", "k 00:3B"},
    {"f4 SS3", "\x1bOS", "k 00:3E"},
    {"f1 11~", "\x1b[11~", "k 00:3B"},
    {"f1 linux", "\x1b[[A", "k 00:3B"},
    {"f5 linux", "\x1b[[E", "k 00:3F"},
    {"f5", "\x1b[15~", "k 00:3F"},
    {"f6", "\x1b[17~", "k 00:40"},
    {"f10", "\x1b[21~", "k 00:44"},
    {"f11", "\x1b[23~", "k 00:85"},
    {"f12", "\x1b[24~", "k 00:86"},
    {"shift-f1", "\x1b[1;2P", "k 00:54"},
    {"shift-f1 old xterm", "\x1bO2P", "k 00:54"},
    {"shift-f10", "\x1b[21;2~", "k 00:5D"},
    {"ctrl-f1", "\x1b[1;5P", "k 00:5E"},
    {"ctrl-f5", "\x1b[15;5~", "k 00:62"},
    {"alt-f2", "\x1b[1;3Q", "k 00:69"},
    {"alt-f5", "\x1b[15;3~", "k 00:6C"},
    {"alt-f10", "\x1b[21;3~", "k 00:71"},
    {"shift-f11", "\x1b[23;2~", "k 00:87"},
    {"shift-f12", "\x1b[24;2~", "k 00:88"},
    {"ctrl-f11", "\x1b[23;5~", "k 00:89"},
    {"ctrl-f12", "\x1b[24;5~", "k 00:8A"},
    {"alt-f11", "\x1b[23;3~", "k 00:8B"},
    {"alt-f12", "\x1b[24;3~", "k 00:8C"},
    {"shift-tab", "\x1b[Z", "k 00:0F"},
    // Alt-keys as ESC + key.
    {"alt-x", "\x1bx", "k 00:2D"},
    {"alt-X (shifted)", "\x1bX", "k 00:2D"},
    {"alt-v", "\x1bv", "k 00:2F"},
    {"alt-l", "\x1bl", "k 00:26"},
    {"alt-b",
     "\x1b"
     "b",
     "k 00:30"},
    {"alt-z", "\x1bz", "k 00:2C"},
    {"alt-r", "\x1br", "k 00:13"},
    {"alt-m", "\x1bm", "k 00:32"},
    {"alt-1",
     "\x1b"
     "1",
     "k 00:78"},
    {"alt-0",
     "\x1b"
     "0",
     "k 00:81"},
    {"alt-backspace", "\x1b\x7f", "k 00:0E"},
    {"alt-[ after the wait", "\x1b[", "k 00:1A"},
    {"alt-O after the wait", "\x1bO", "k 00:18"},
    {"esc then ctrl-a", "\x1b\x01", "k 1B:01, k 01:1E"},
    // Mouse presses; releases, motion and sideways wheels are dropped.
    {"sgr left", "\x1b[<0;10;5M", "m 1 0 @10,5"},
    {"sgr middle", "\x1b[<1;10;5M", "m 4 0 @10,5"},
    {"sgr right", "\x1b[<2;100;50M", "m 2 0 @100,50"},
    {"sgr wheel up", "\x1b[<64;10;5M", "m 0 -1"},
    {"sgr wheel down", "\x1b[<65;10;5M", "m 0 1"},
    {"sgr release", "\x1b[<0;10;5m", ""},
    {"sgr motion", "\x1b[<32;10;5M", ""},
    {"sgr sideways wheel", "\x1b[<66;10;5M", ""},
    {"x10 left", "\x1b[M !!", "m 1 0 @1,1"},
    {"x10 right", "\x1b[M\x22*%", "m 2 0 @10,5"},
    {"x10 release", "\x1b[M#!!", ""},
    {"x10 wheel down", "\x1b[Ma!!", "m 0 1"},
    {"x10 far column", "\x1b[M \xff\xff", "m 1 0 @223,223"},
    // Unknown sequences and stray bytes give nothing, and what follows
    // them still decodes.
    {"device attributes reply", "\x1b[?1;2cq", "k 71:10"},
    {"focus in", "\x1b[Iq", "k 71:10"},
    {"bracketed paste marks", "\x1b[200~q\x1b[201~", "P 71"},
    {"intermediate byte", "\x1b[1 qq", "k 71:10"},
    {"unknown SS3", "\x1bO~q", "k 71:10"},
    {"alt-symbol the PC lacks", "\x1b!q", "k 71:10"},
    {"broken CSI, next key kept", "\x1b[1\x1b[A", "k E0:48"},
    {"broken SS3, next key kept", "\x1bO\x1b[A", "k E0:48"},
    {"stray continuation bytes", "\x80\xbfq", "k 71:10"},
    {"invalid leads", "\xc0\xc1\xf5\xffq", "k 71:10"},
    {"over-long slash", "\xc0\xafq", "k 71:10"},
    {"surrogate", "\xed\xa0\x80q", "k 71:10"},
    {"truncated UTF-8", "\xc3q", "k 71:10"},
    {"partial CSI at the end", "q\x1b[1;", "k 71:10"},
    // Bracketed paste: characters only, each marked, line breaks as CR.
    {"pasted letters", "\x1b[200~rdy\x1b[201~", "P 72, p 64, p 79"},
    {"pasted line breaks", "\x1b[200~a\r\nb\nc\rd\x1b[201~",
     "P 61, p 0D, p 62, p 0D, p 63, p 0D, p 64"},
    {"pasted keys and controls dropped", "\x1b[200~\x1b[Ax\tz\x1b\x7f\x1b[201~q",
     "P 78, p 7A, k 71:10"},
    {"pasted UTF-8", "\x1b[200~\xce\xb1\xc3\xa9\x1b[201~", "P E0, p 82"},
    // Pasted, it is refused as when typed.
    {"pasted o with a stroke", "\x1b[200~S\xc3\xb8r\x1b[201~", "P 53, k 00:7F, p 72"},
    {"empty paste, then typing", "\x1b[200~\x1b[201~r", "k 72:13"},
};

// Both tests below draw on the same table, so a row added to kKeyCases is checked in one read and
// byte by byte.
class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, InOneRead) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().expected); }

TEST_P(KeyTable, ByteByByte) { EXPECT_EQ(DecodeByteByByte(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           // GoogleTest accepts letters, digits and underscores here and wants the
                           // names to be unique. "f1 SS3" becomes "f1_SS3_" and its index.
                           std::string name;
                           for (char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           // The index keeps two cases apart even if their names become alike once
                           // the other characters are replaced.
                           return name + "_" + std::to_string(info.index);
                         });

TEST(KeyDecoder, SeveralKeysInOneRead) {
  // Nine bytes make five events. The keys follow one another without a pause, so the end of a
  // sequence has to be found from the bytes themselves.
  EXPECT_EQ(Decode("a\x1b[A\x1bx\xc3\xa9\r"), "k 61:1E, k E0:48, k 00:2D, k 82:00, k 0D:1C");
}

TEST(KeyDecoder, LoneEscWaitsExactlyTheTimeout) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  const uint8_t esc = 0x1B;
  decoder.Feed(&esc, 1, 500, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.MsUntilExpiry(500), static_cast<int>(KeyDecoder::kSequenceTimeoutMs));
  // The wait runs from the byte fed at 500, so at 510 ten milliseconds of it are gone.
  EXPECT_EQ(decoder.MsUntilExpiry(510), static_cast<int>(KeyDecoder::kSequenceTimeoutMs) - 10);
  decoder.Expire(500 + KeyDecoder::kSequenceTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty()) << "Esc given one millisecond early";
  // The limit is inclusive: Esc is still held at one millisecond less and is given at exactly the
  // timeout.
  decoder.Expire(500 + KeyDecoder::kSequenceTimeoutMs, out);
  EXPECT_EQ(DescribeAll(out), "k 1B:01");
  EXPECT_FALSE(decoder.HasPartial());
  // With nothing pending there is no time to wait for, which is reported as -1 and not as 0.
  EXPECT_EQ(decoder.MsUntilExpiry(10'000), -1);
}

TEST(KeyDecoder, LetterJustBeforeTheTimeoutMakesAnAltKey) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  const uint8_t esc = 0x1B, x = 'x';
  decoder.Feed(&esc, 1, 500, out);
  // Expire runs at the same time as the letter's read but before it, and must leave the Esc
  // pending so that the x can still join it.
  decoder.Expire(500 + KeyDecoder::kSequenceTimeoutMs - 1, out);
  decoder.Feed(&x, 1, 500 + KeyDecoder::kSequenceTimeoutMs - 1, out);
  EXPECT_EQ(DescribeAll(out), "k 00:2D");
}

TEST(KeyDecoder, LetterAfterTheTimeoutIsEscThenTheLetter) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  const uint8_t esc = 0x1B, x = 'x';
  decoder.Feed(&esc, 1, 500, out);
  decoder.Expire(500 + KeyDecoder::kSequenceTimeoutMs, out);
  // The Esc was given out by the Expire above, so this x starts afresh and keeps its own
  // character, 78, with the scan code 2D.
  decoder.Feed(&x, 1, 501 + KeyDecoder::kSequenceTimeoutMs, out);
  EXPECT_EQ(DescribeAll(out), "k 1B:01, k 78:2D");
}

TEST(KeyDecoder, TimeoutCountsFromTheLastByte) {
  // A sequence arriving slowly, byte by byte, is not cut off while its
  // bytes keep coming.
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  const std::string bytes = "\x1b[15;2~";
  uint64_t now = 0;
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    decoder.Feed(&byte, 1, now, out);
    // The gap is one millisecond short of the timeout. Over seven bytes this adds up to far more
    // than one timeout, so a wait counted from the first byte would cut the sequence off.
    now += KeyDecoder::kSequenceTimeoutMs - 1;
    decoder.Expire(now, out);
  }
  // 15~ is F5 and the parameter 2 is Shift. Shift-F1 is 54, so four keys further on gives 58.
  EXPECT_EQ(DescribeAll(out), "k 00:58");
}

TEST(KeyDecoder, SplitUtf8AcrossReads) {
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  const uint8_t first = 0xC3, second = 0xA9;
  // The first byte gives no event by itself and has to be kept inside the decoder until the next
  // call.
  decoder.Feed(&first, 1, 0, out);
  EXPECT_TRUE(out.empty());
  decoder.Feed(&second, 1, 5, out);
  EXPECT_EQ(DescribeAll(out), "k 82:00");
}

TEST(KeyDecoder, LongPasteKeepsEveryCharacter) {
  // Far beyond any internal buffer: every character arrives, in order.
  std::string paste;
  // The letters run through the alphabet again and again, so a lost or swapped one shows up as a
  // mismatch at its index.
  for (int i = 0; i < 200'000; ++i) paste += static_cast<char>('a' + i % 26);
  // These two bytes make one character, hence 200,001 events below. Coming last, it shows that the
  // decoder is still in step after the long run.
  paste += "\xc3\xa9";
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  // There are no paste marks around the bytes, so they decode as typed characters, all from one
  // call.
  decoder.Feed(reinterpret_cast<const uint8_t*>(paste.data()), paste.size(), 0, out);
  ASSERT_EQ(out.size(), 200'001u);
  // ASSERT stops at the first wrong character; EXPECT could print a failure for every one after
  // it.
  for (int i = 0; i < 200'000; ++i) ASSERT_EQ(out[i].character, 'a' + i % 26) << i;
  EXPECT_EQ(out.back().character, 0x82);
  EXPECT_FALSE(decoder.HasPartial());
}

TEST(KeyDecoder, OverLongSequenceIsDroppedWhole) {
  // Its parameter bytes must not turn into typed digits.
  std::string bytes = "\x1b[";
  // Builds "9;9;9;" and so on, 10,000 parameter bytes before the final ~ that ends the sequence.
  // The q after it must decode as usual.
  for (int i = 0; i < 10'000; ++i) bytes += i % 2 ? ";" : "9";
  bytes += "~q";
  EXPECT_EQ(Decode(bytes), "k 71:10");
  // Here the reads stretch over some ten seconds of test time, and the dropping has to last
  // through all of them until the ~ arrives.
  EXPECT_EQ(DecodeByteByByte(bytes), "k 71:10");
}

TEST(KeyDecoder, OverLongSequenceCutOffByTheTimeoutFreesTypedDigits) {
  std::string bytes = "\x1b[";
  // No final byte follows these digits, so the sequence is still open when the read ends.
  for (int i = 0; i < 100; ++i) bytes += '1';
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, out);
  // The timeout ends the dropping without giving an event for the 100 digits. The 1 fed afterwards
  // is then a plain key, 31 with the scan code 02.
  decoder.Expire(KeyDecoder::kSequenceTimeoutMs, out);
  const uint8_t one = '1';
  decoder.Feed(&one, 1, 1000, out);
  EXPECT_EQ(DescribeAll(out), "k 31:02");
}

}  // namespace
}  // namespace qv::platform
