/*
 * Drives one screen's entries, one entry to a pass, until the edit is finished. RunLoop calls the
 * entry hook, which is expected to call back into EditScreenField or EditScreenMemo; what happened
 * there comes back through loop.state and the globals LastExitKey, BackwardExit and
 * CurrentFieldNo. From these RunLoop decides whether to step, turn to accept mode or stop. The
 * hooks have to be installed before EditScreen runs, and a second edit must not start inside the
 * first, as both would use the same state.
 */
#include "entry/screen_edit.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/video.h"
#include "entry/calendar.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "screen/colour_set.h"
#include "screen/message_box.h"
#include "services/help.h"
#include "util/dates.h"
#include "util/strings.h"

namespace qv {
namespace {

// The loop: the edit in progress and the contact screens' rules for it.
struct ScreenEditLoop {
  // Replaced by a fresh value at each EditScreen; the hooks stand beside it, not in it, so that
  // they outlast an edit.
  ScreenEditState state;
  ScreenEntryFunction entryHook = nullptr;
  ValidateEntryFunction validateHook = nullptr;
  SkipEntryFunction skipHook = nullptr;
  ScreenWindowFunction windowHook = nullptr;
  MemoEntryFunction memoHook = nullptr;
};
ScreenEditLoop loop;

// The calendar stores a picked date only into the date field being
// edited; it learns which one that is from here.
CalendarTarget CurrentCalendarTarget() { return {loop.state.screen, CurrentFieldNo}; }

// Right-aligned on row 1: the text has 36 characters, so on 80 columns it starts at 80 - 36 + 1 =
// 45. If the window cannot be opened, helpLine stays null and the edit runs without it.
void OpenHelpLine() {
  const int width = static_cast<int>(std::strlen(kScreenEditHelpText));
  if (!OpenWindow(0, Video().columns - width + 1, 1, width, 1, kHelpLineAttribute,
                  kHelpLineAttribute, 0, nullptr, 0, ""))
    return;
  loop.state.helpLine = TopWindow();
  WriteText(kScreenEditHelpText, kHelpLineAttribute, 1, 1, loop.state.helpLine);
  ShowWindow(Visibility::Shown, loop.state.helpLine);
}

// The value as the editor takes it: at most the field's length, stopping at
// a zero byte.
void LoadValue(char* buffer, const EntryField& field) {
  int n = 0;
  while (n < field.length && n < kMaxString && field.value[n] != 0) {
    buffer[n] = field.value[n];
    ++n;
  }
  buffer[n] = 0;
}

// Back into the record: blank-padded to the field's length.
void StoreValue(const char* buffer, const EntryField& field) {
  // The record needs length + 1 bytes: "AB" in a field of length 5 is stored as "AB", three blanks
  // and a zero at value[5].
  const int n = std::min(static_cast<int>(std::strlen(buffer)), field.length);
  std::memcpy(field.value, buffer, static_cast<std::size_t>(n));
  std::memset(field.value + n, ' ', static_cast<std::size_t>(field.length - n));
  field.value[field.length] = 0;
}

void OpenCalendarAt(const EntryField& field) {
  char buffer[kStringBuffer];
  LoadValue(buffer, field);
  // The picture is compared as text, so "2#/2#/4#" does not count as a date field here. The
  // completeness test comes first because only a complete date is converted to a day number.
  const bool ownDate = std::strcmp(field.picture, kDatePicture) == 0 && IsCompleteDate(buffer);
  ShowCalendar(ownDate ? DateToDayNumber(buffer) : TodayDayNumber());
}

// The cursor on the field's first cell, so that a choose box opened by the
// validation stands beside the field.
void CursorToField(int x, int y) {
  // The state is read first so that only column and row change. In a window with canvasX 10, x 3
  // becomes column 3 + 10 - 1 = 12.
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  c.column = static_cast<uint8_t>(loop.state.window ? x + loop.state.window->canvasX - 1 : x);
  c.row = static_cast<uint8_t>(loop.state.window ? y + loop.state.window->canvasY - 1 : y);
  CursorOp(CursorOperation::Move, c);
}

bool SkipsValidation(uint8_t k) { return k == key::Esc || k == key::Up || k == key::F1; }

// The end of the entries (or entry 0): finish, or wrap to the first.
void PassedLastEntry() {
  // Still true when a round from entry 1 met nothing to edit; wrapping again would then go round
  // for ever.
  if (loop.state.nothingEditedSinceFirst) {
    loop.state.finished = true;
    if (loop.state.nothingEditedAtAll) {
      LastExitKey = key::Esc;
      Alert(kNothingEditableText);
    }
  } else if (LastExitKey == key::F10) {
    loop.state.finished = true;
  } else {
    // Zero, not 1, because StepFieldCounter runs later in the same pass and adds one.
    CurrentFieldNo = 0;
  }
}

void StepFieldCounter() {
  // There is no entry before 1, so from there even a backward exit steps on to 2.
  if (BackwardExit && CurrentFieldNo > 1)
    --CurrentFieldNo;
  else
    ++CurrentFieldNo;
}

void RunLoop() {
  while (!loop.state.finished) {
    if (CurrentFieldNo == 1) loop.state.nothingEditedSinceFirst = true;
    loop.state.previousField = CurrentFieldNo;
    loop.state.fieldHandled = false;
    const EntryResult result = CurrentFieldNo >= 1 && loop.entryHook
                                   ? loop.entryHook(loop.state.screen, CurrentFieldNo)
                                   : EntryResult::BeyondLast;
    if (result == EntryResult::BeyondLast) PassedLastEntry();
    if (loop.state.finished) break;
    // A field that went to the editor has had its next number set there, and a second step would
    // pass over an entry. Skipped, computed and memo entries, and fields only validated in accept
    // mode, still need the step.
    if (loop.state.acceptMode || !loop.state.fieldHandled) StepFieldCounter();
    // Set after the step above; set before it, F10 in an edited field would move the counter a
    // second time.
    if (LastExitKey == key::F10) loop.state.acceptMode = true;
    if (LastExitKey == key::Esc) loop.state.finished = true;
    // The flag survives while the counter falls, so skipped entries are crossed backward: coming
    // from 5 to a skipped 4, the next pass is 3.
    if (CurrentFieldNo > loop.state.previousField) BackwardExit = false;
  }
}

}  // namespace

ScreenEditState& ScreenEdit() { return loop.state; }

namespace {
template <typename Function>
Function Replace(Function& slot, Function hook) {
  const Function old = slot;
  slot = hook;
  return old;
}
}  // namespace

ScreenEntryFunction SetScreenEntryHook(ScreenEntryFunction hook) {
  return Replace(loop.entryHook, hook);
}
ValidateEntryFunction SetValidateEntryHook(ValidateEntryFunction hook) {
  return Replace(loop.validateHook, hook);
}
SkipEntryFunction SetSkipEntryHook(SkipEntryFunction hook) { return Replace(loop.skipHook, hook); }
ScreenWindowFunction SetScreenWindowHook(ScreenWindowFunction hook) {
  return Replace(loop.windowHook, hook);
}
MemoEntryFunction SetMemoEntryHook(MemoEntryFunction hook) { return Replace(loop.memoHook, hook); }

void EditScreen(int screen, int firstField, int rowOffset) {
  assert(screen >= 1 && screen <= 7);
  loop.state = ScreenEditState{};
  loop.state.screen = screen;
  loop.state.rowOffset = rowOffset;
  loop.state.window = loop.windowHook ? loop.windowHook(screen) : nullptr;
  loop.state.active = true;
  OpenHelpLine();
  // The default colour and the calendar hook belong to the caller; both are saved here and put
  // back after the loop.
  const uint8_t savedDefault = DefaultFieldAttribute;
  DefaultFieldAttribute = FieldAttributes().active;
  const CalendarTargetFunction savedTarget = SetCalendarTargetHook(CurrentCalendarTarget);
  // Keys left from an earlier edit must go: an old F10 would switch on accept mode in the first
  // pass if the first entry is skipped.
  LastExitKey = 0;
  BackwardExit = false;
  CurrentFieldNo = firstField > 0 ? firstField : 1;
  RunLoop();
  SetCalendarTargetHook(savedTarget);
  DefaultFieldAttribute = savedDefault;
  if (loop.state.helpLine) CloseWindow(loop.state.helpLine);
  loop.state.active = false;
}

void EditEntryField(int x, int y, int displayWidth, uint8_t attribute, Window* window,
                    const EntryField& field) {
  char buffer[kStringBuffer];
  LoadValue(buffer, field);
  EditField(x, y, buffer, field.type, field.picture, displayWidth, attribute, window);
  StoreValue(buffer, field);
}

// Each turn edits, validates and redraws; in accept mode the editing is left out. If F10 was
// pressed in field 2 and field 5 proves invalid, field 5 is first only validated, then opened in
// the editor on the next turn.
bool EditScreenField(int x, int y, int displayWidth, uint8_t attribute, Window* helpWindow,
                     const EntryField& field, int fieldNo) {
  if (loop.skipHook && loop.skipHook(loop.state.screen, fieldNo)) return true;
  const int row = y + loop.state.rowOffset;
  bool valid = true;
  do {
    if (!loop.state.acceptMode) {
      EditEntryField(x, row, displayWidth, attribute, loop.state.window, field);
      loop.state.nothingEditedAtAll = loop.state.nothingEditedSinceFirst = false;
      loop.state.fieldHandled = true;
      if (LastExitKey == key::F1) EditMenuHelp(helpWindow);
      if (LastExitKey == key::F2) OpenCalendarAt(field);
    }
    // The value is already stored by now, so leaving this way keeps what was typed, unvalidated.
    if (SkipsValidation(LastExitKey)) break;
    CursorToField(x, row);
    valid = loop.validateHook ? loop.validateHook(loop.state.screen, fieldNo) : true;
    loop.state.validationResult = valid;
    // Drawn after the validation, so that a value the hook has changed is the one shown.
    ShowField(x, row, field.value, field.type, field.picture, 1, displayWidth, attribute,
              loop.state.window);
    if (!valid) {
      // The editor may already have moved the number on; it has to name this field again before
      // the next turn.
      CurrentFieldNo = fieldNo;
      // Without this the next turn would skip the editor and could test the same bad value
      // endlessly.
      loop.state.acceptMode = false;
    }
  } while (!valid && LastExitKey != key::Esc && LastExitKey != key::Up);
  ShowNote(nullptr, "");
  return false;
}

EntryResult EditScreenMemo(int fieldNo) {
  // With LastExitKey still F10 this result finishes the edit, so fields placed after a memo are
  // not validated on acceptance.
  if (loop.state.acceptMode) return EntryResult::BeyondLast;
  if (!loop.memoHook) return EntryResult::Performed;  // no memo editor: passed over
  // fieldHandled stays false for a memo, so RunLoop moves the counter itself, in the direction
  // BackwardExit gives.
  loop.state.nothingEditedSinceFirst = false;
  loop.memoHook(loop.state.screen, fieldNo);
  return EntryResult::Performed;
}

}  // namespace qv
