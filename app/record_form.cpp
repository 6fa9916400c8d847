/*
 * Edits a record in a pop-up form with one line per field, built from the file's field table.
 * FormLines picks the fields, the window is sized to them, and a loop moves from line to line
 * until F10 or Esc. Entries go straight to each field's own value and no copy of the old ones is
 * kept here; storing the record is left to the caller, who learns from the result whether F10
 * ended the form.
 */
#include "app/record_form.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/global_block.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "entry/screen_edit.h"
#include "screen/window.h"
#include "util/strings.h"

namespace qv {
namespace {

struct FormLine {
  FieldVar* field;
  int width;  // cells of the value
};

std::vector<FormLine> FormLines(RecordFile& file) {
  FieldTable& table = file.Table();
  // Two rows stay free for the frame: 25 screen rows give 23 lines. Fields skipped below use up
  // none of them.
  const int limit = std::min(23, Video().rows - 2);
  std::vector<FormLine> lines;
  for (int i = 0; i < table.fieldCount && static_cast<int>(lines.size()) < limit; ++i) {
    FieldVar& field = table.fields[i];
    if (field.type == 'M' || field.accessLevel > OperatorAccessLevel()) continue;
    lines.push_back({&field, static_cast<int>(ExpandPicture(field.picture).size())});
  }
  return lines;
}

}  // namespace

bool EditRecordForm(RecordFile& file) {
  const std::vector<FormLine> lines = FormLines(file);
  const int savedFieldNo = CurrentFieldNo;
  if (lines.empty()) {
    // Reported as Esc, so a caller reading LastExitKey sees the same refusal as in the result.
    LastExitKey = key::Esc;
    return false;
  }
  int longestName = 0, valueWidth = 0;
  for (const FormLine& line : lines) {
    longestName = std::max(longestName, static_cast<int>(std::strlen(line.field->name)));
    valueWidth = std::max(valueWidth, line.width);
  }
  const int nameWidth = longestName + 3;
  // On 80 columns with names up to 12 long, nameWidth is 15 and a value gets at most 63 cells, the
  // frame taking 2.
  valueWidth = std::max(1, std::min(valueWidth, Video().columns - 2 - nameWidth));
  const int width = nameWidth + valueWidth;
  const int height = static_cast<int>(lines.size());
  if (!OpenWindow(0, (Video().columns - width) / 2 + 1, (Video().rows - height) / 2 + 1, width,
                  height, 0x0F, 0x1F, 0x08, kSingleFrame.c_str(), 0, "")) {
    LastExitKey = key::Esc;
    return false;
  }
  Window* form = TopWindow();
  for (int i = 0; i < height; ++i) {
    char label[kStringBuffer];
    PadString(label, lines[static_cast<std::size_t>(i)].field->name, longestName, false);
    WriteText(AsPlainCodedText(std::string(label) + " : ").c_str(), 0x0F, 1, i + 1, form);
    const FieldVar& f = *lines[static_cast<std::size_t>(i)].field;
    ShowField(nameWidth + 1, i + 1, f.value, f.type, f.picture, 1, valueWidth, 0, form);
  }
  ShowWindow(Visibility::Shown, form);
  int line = 0;
  for (;;) {
    FieldVar& f = *lines[static_cast<std::size_t>(line)].field;
    EditEntryField(nameWidth + 1, line + 1, valueWidth, 0, form,
                   {f.value, f.length, f.type, f.picture});
    if (LastExitKey == key::Esc || LastExitKey == key::F10) break;
    line = BackwardExit ? (line + height - 1) % height : (line + 1) % height;
  }
  CloseWindow(form);
  CurrentFieldNo = savedFieldNo;
  return LastExitKey == key::F10;
}

}  // namespace qv
