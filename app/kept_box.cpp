/*
 * Shows what the current contact keeps as a scrolling list in a window, and lets the user add,
 * change and delete entries there. KeptPropertiesBox loads a Box, then draws it and reads a key in
 * turn; Draw also brings the bar back into range, which the code acting on the entry under the bar
 * relies on. Change runs a form whose lines FormProblem checks and FromForm turns into a property.
 * Change and Delete both end in Box::Store, which writes the whole list as one update and reads it
 * again, so an index or pointer taken earlier may no longer fit.
 */
#include "app/kept_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "engine/transaction.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "entry/timed_notice.h"
#include "platform/cp437.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/text_forms.h"
#include "screen/choose_box.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {

namespace {

constexpr int kBoxWidth = 76;
constexpr int kBoxHeight = 17;
constexpr int kFirstEntryRow = 3;                             // row 1 the UID, row 2 the headings
constexpr int kVisibleEntries = kBoxHeight - kFirstEntryRow;  // the last row: the keys
constexpr uint8_t kBoxAttribute = 0x1F;
constexpr uint8_t kHeadingAttribute = 0x1E;
constexpr const char* kBoxKeys = " Ins Add   Enter Change   Del Delete   Esc Close";
constexpr const char* kNoEntries = " Nothing kept yet: Ins adds an e-mail or web address.";

// The kinds the form offers, and the property each stands for.
struct Kind {
  const char* shown;
  const char* property;  // "" for Other: the name is typed
};
constexpr Kind kKinds[] = {{"E-mail", "EMAIL"}, {"Web", "URL"},     {"Messaging", "IMPP"},
                           {"Phone", "TEL"},    {"Address", "ADR"}, {"Other", ""}};
constexpr const char* kKindChoices = "E-mail|Web|Messaging|Phone|Address|Other";

// An empty name matches the last row and comes out as Other. A name outside the table comes out as
// itself, which tells EditInForm to show Other and put the name on its own line.
std::string KindOf(const KeptProperty& property) {
  for (const Kind& kind : kKinds)
    if (property.name == kind.property) return kind.shown;
  if (property.name == "PHOTO") return "Photo";
  if (property.name == "LOGO") return "Logo";
  return property.name;
}

bool IsPicture(const KeptProperty& property) {
  return property.name == "PHOTO" || property.name == "LOGO" || property.name == "SOUND" ||
         property.name == "KEY";
}

// The types as the box shows them: those a reader cares for, and the mark.
std::string TypesOf(const KeptProperty& property) {
  std::string shown;
  for (const std::string& type : property.Types())
    if (type != "pref" && type != "internet") shown += (shown.empty() ? "" : ",") + type;
  if (property.Preferred()) shown += shown.empty() ? "preferred" : ", preferred";
  return shown;
}

// Gives exactly width characters, with the byte AFh (» in CP437) as the last when the text was
// cut: width 10 keeps 9 characters and the mark. The width must be at least 1, as width - 1 is
// unsigned.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() > width) text = text.substr(0, width - 1) + "\xAF";
  text.resize(width, ' ');
  return text;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The pieces take 1 + 10 + 1 + 20 + 1 + 41 = 74 characters; Draw pads the line to the box's 76.
std::string LineOf(const KeptProperty& property) {
  const std::string value = IsPicture(property)
                                ? "(" + std::to_string(property.value.size()) + " characters)"
                                : NearestCp437(property.value);
  return " " + Padded(KindOf(property), 10) + " " + Padded(TypesOf(property), 20) + " " +
         Padded(value, kBoxWidth - 35);
}

// The box's state: the contact, its entries, which of them are shown.
struct Box {
  long contactNumber = 0;
  std::string uid;
  std::vector<KeptEntry> entries;
  std::vector<std::size_t> shown;  // entries of kind 'P', in order
  int bar = 0;                     // index into shown
  int top = 0;                     // first shown index on the first entry row
  Window* window = nullptr;

  // Entries of other kinds stay in entries though they are not shown, so that Store writes them
  // back with the rest. shown holds indices into entries and must be rebuilt whenever entries are
  // added, removed or read again.
  void Load() {
    entries = ReadKeptEntries(ApplicationFiles(), contactNumber);
    shown.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind == 'P') shown.push_back(i);
    // With nothing shown the upper bound would be -1, below the lower one, which std::clamp does
    // not allow; hence the max. After the last of five entries is deleted the bar goes from 4 to
    // 3.
    bar = std::clamp(bar, 0, std::max(0, static_cast<int>(shown.size()) - 1));
  }
  // Writes the contact's whole list, not just the changed entry. Load then replaces that list, so
  // a pointer from Current does not outlive this call.
  void Store() {
    BeginUpdate();
    WriteKeptEntries(ApplicationFiles(), contactNumber, entries);
    CommitUpdate();
    Load();
  }
  void Draw() {
    const auto write = [this](const std::string& text, uint8_t attribute, int row) {
      WriteText(AsPlainCodedText(Padded(text, kBoxWidth)).c_str(), attribute, 1, row, window);
    };
    write(" UID " + NearestCp437(uid), kBoxAttribute, 1);
    write(" " + Padded("Kind", 10) + " " + Padded("Type", 20) + " Value", kHeadingAttribute, 2);
    // The key handling moves bar without looking at the limits, so it is brought into range here.
    // top then follows just far enough to keep the bar in sight: bar 14 with top 0 gives top 1.
    bar = std::clamp(bar, 0, std::max(0, static_cast<int>(shown.size()) - 1));
    if (bar < top) top = bar;
    if (bar >= top + kVisibleEntries) top = bar - kVisibleEntries + 1;
    for (int row = 0; row < kVisibleEntries; ++row) {
      const int index = top + row;
      std::string line;
      if (index < static_cast<int>(shown.size())) {
        KeptProperty property;
        if (PropertyOf(entries[shown[static_cast<std::size_t>(index)]], property))
          line = LineOf(property);
      } else if (shown.empty() && row == 0) {
        line = kNoEntries;
      }
      write(line, index == bar && !shown.empty() ? FieldAttributes().edit : kBoxAttribute,
            kFirstEntryRow + row);
    }
    write(kBoxKeys, kHeadingAttribute, kBoxHeight);
    RedrawWindow(window);
  }
  // Points into entries, so it holds only until that vector changes. bar must be in range, which
  // Load and Draw see to.
  KeptEntry* Current() {
    return shown.empty() ? nullptr : &entries[shown[static_cast<std::size_t>(bar)]];
  }
};

// ---- the form of one entry ------------------------------------------------

struct FormLine {
  const char* label;
  const char* picture;
  int width;  // display width
  char value[256];
};

// Kind, property name (for Other), type, preferred and value.
enum FormField { kKindLine, kNameLine, kTypeLine, kPreferredLine, kValueLine, kFormLines };

// Fills the line with blanks up to the picture's length and ends it there; longer text is cut. The
// length must not go over 255, as value has 256 bytes with the zero.
void SetLine(FormLine& line, const std::string& text) {
  std::memset(line.value, ' ', sizeof line.value - 1);
  line.value[sizeof line.value - 1] = '\0';
  const int length = FieldLength(line.picture, 'C');
  text.copy(line.value,
            static_cast<std::size_t>(std::min<int>(length, static_cast<int>(text.size()))));
  line.value[length] = '\0';
}

std::string Trimmed(const char* value) {
  std::string text = value;
  text.erase(0, text.find_first_not_of(' '));
  return TrimmedRight(text);
}

const Kind* KindNamed(const std::string& shown) {
  for (const Kind& kind : kKinds)
    if (Lower(shown) == Lower(kind.shown)) return &kind;
  return nullptr;
}

// The property the form's lines give, starting from `property` (its group
// and other parameters kept).  The value typed is the original's when its
// nearest form was left as shown.
KeptProperty FromForm(const FormLine (&lines)[kFormLines], KeptProperty property) {
  const Kind* kind = KindNamed(Trimmed(lines[kKindLine].value));
  std::string name =
      kind != nullptr && *kind->property ? kind->property : Trimmed(lines[kNameLine].value);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  property.name = name;
  // Both come from the form's lines, so the old ones go before the new are added; otherwise a
  // cleared type or mark would come back.
  std::erase_if(property.parameters,
                [](const KeptParameter& p) { return p.name == "TYPE" || p.name == "PREF"; });
  std::vector<std::string> types;
  const std::string typed = Trimmed(lines[kTypeLine].value);
  // Splits at commas and skips empty pieces: "home, ,Work" gives home and work. An empty text
  // makes one pass, which finds nothing to add.
  for (std::size_t start = 0; start <= typed.size();) {
    std::size_t comma = typed.find(',', start);
    if (comma == std::string::npos) comma = typed.size();
    const std::string type = Lower(Trimmed(typed.substr(start, comma - start).c_str()));
    if (!type.empty()) types.push_back(Cp437ToUtf8(type));
    start = comma + 1;
  }
  if (!types.empty()) property.parameters.push_back({"TYPE", types});
  if (Trimmed(lines[kPreferredLine].value) == "Y") property.parameters.push_back({"PREF", {"1"}});
  const std::string value = Trimmed(lines[kValueLine].value);
  if (value != TrimmedRight(NearestCp437(property.value))) property.value = Cp437ToUtf8(value);
  return property;
}

// Why the form cannot be kept yet, and the line to go back to.
const char* FormProblem(FormLine (&lines)[kFormLines], int& line) {
  // Null means the form can be kept, an empty string that the kind must be picked, and other text
  // is the message to show. line changes only when there is a problem. The kind is checked first,
  // as it decides whether a name is needed.
  const Kind* kind = KindNamed(Trimmed(lines[kKindLine].value));
  if (kind == nullptr) {
    line = kKindLine;
    return "";  // the choice box picks one
  }
  if (!*kind->property) {
    const std::string name = Trimmed(lines[kNameLine].value);
    const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!named) {
      line = kNameLine;
      return "Other: type the property's name (letters, digits and -)";
    }
  }
  if (Trimmed(lines[kValueLine].value).empty()) {
    line = kValueLine;
    return "Please type the value";
  }
  return nullptr;
}

// Runs the form over `property`; true when kept with F10 (or Enter on the
// value), with the property as typed.
bool EditInForm(KeptProperty& property) {
  FormLine lines[kFormLines] = {{"Kind", "9X", 9, {}},
                                {"Name (Other)", "40U", 40, {}},
                                {"Type", "30X", 30, {}},
                                {"Preferred (Y/N)", "U", 1, {}},
                                {"Value", "255X", 52, {}}};
  const std::string kind = KindOf(property);
  const bool known = KindNamed(kind) != nullptr;
  // A new property has no name, and KindOf would call it Other, so that case is taken first and
  // starts as E-mail. A name outside the table, say NOTE, shows as Other with NOTE on the name
  // line.
  SetLine(lines[kKindLine], property.name.empty() ? "E-mail" : known ? kind : "Other");
  SetLine(lines[kNameLine], known ? "" : property.name);
  std::string types;
  // pref is left to the Preferred line. Unlike TypesOf this keeps internet, since FromForm
  // rebuilds the types from this line and would lose it.
  for (const std::string& type : property.Types())
    if (type != "pref") types += (types.empty() ? "" : ",") + type;
  SetLine(lines[kTypeLine], NearestCp437(types));
  SetLine(lines[kPreferredLine], property.Preferred() ? "Y" : "N");
  SetLine(lines[kValueLine], NearestCp437(property.value));
  constexpr int kLabelWidth = 18;
  const int width = kLabelWidth + 52 + 1;
  if (!OpenWindow(0, (Video().columns - width) / 2 + 1, (Video().rows - kFormLines) / 2, width,
                  kFormLines, 0x0F, 0x1F, 0x08, kSingleFrame.c_str(), kTitleTopCentred,
                  " An entry: F10 keeps it, Esc drops it "))
    return false;
  Window* form = TopWindow();
  for (int i = 0; i < kFormLines; ++i) {
    WriteText(
        AsPlainCodedText(Padded(std::string(" ") + lines[i].label + ":", kLabelWidth)).c_str(),
        0x0F, 1, i + 1, form);
    ShowField(kLabelWidth + 1, i + 1, lines[i].value, 'C', lines[i].picture, 1, lines[i].width, 0,
              form);
  }
  ShowWindow(Visibility::Shown, form);
  int line = 0;
  bool kept = false;
  const int savedFieldNo = CurrentFieldNo;
  for (;;) {
    FormLine& current = lines[line];
    const std::string before = current.value;
    EditField(kLabelWidth + 1, line + 1, current.value, 'C', current.picture, current.width, 0,
              form);
    if (LastExitKey == key::Esc) break;
    // The mark is Y or N: any other letter is refused on its line.
    if (line == kPreferredLine && Trimmed(current.value) != "Y" && Trimmed(current.value) != "N") {
      Beep(BeepKind::Refused);
      SetLine(current, before);
      continue;
    }
    // F10 finishes from any line, Enter only from the value line, the last. An exit key of 0 is
    // treated as Enter, here and in the step to the next line below.
    const bool done = LastExitKey == key::F10 ||
                      (line == kValueLine && (LastExitKey == key::Enter || LastExitKey == 0));
    if (!done) {
      if (BackwardExit)
        line = (line + kFormLines - 1) % kFormLines;
      else if (LastExitKey == key::Enter || LastExitKey == key::Down || LastExitKey == 0)
        line = (line + 1) % kFormLines;
      else
        Beep(BeepKind::Refused);  // F1, PgDn and the like mean nothing here
      continue;
    }
    int back = line;
    if (const char* problem = FormProblem(lines, back)) {
      if (*problem != '\0') {
        Beep(BeepKind::Error);
        ShowTimedNotice("", problem, 3);
      } else {
        // The pick fills the kind line only. The form then goes back to that line and must be
        // finished again, so that the name and value are checked against the new kind.
        std::string picked;
        if (ChooseBox(kKindChoices, "", picked) > 0) SetLine(lines[kKindLine], picked);
        ShowField(kLabelWidth + 1, kKindLine + 1, lines[kKindLine].value, 'C',
                  lines[kKindLine].picture, 1, lines[kKindLine].width, 0, form);
      }
      line = back;
      continue;
    }
    // The caller's property changes only here, so Esc leaves it as it was.
    property = FromForm(lines, property);
    kept = true;
    break;
  }
  CurrentFieldNo = savedFieldNo;
  CloseWindow(form);
  return kept;
}

// Only one entry of a kind carries the preferred mark.
void TakeMarkFromOthers(Box& box, const KeptEntry* marked) {
  // marked must point into box.entries, because it is told from the others by its address; the
  // others are replaced in place, which keeps that pointer good. Only entries of the same property
  // name lose the mark, so a preferred EMAIL does not touch a TEL.
  KeptProperty chosen;
  if (!PropertyOf(*marked, chosen) || !chosen.Preferred()) return;
  for (KeptEntry& entry : box.entries) {
    KeptProperty other;
    if (&entry == marked || !PropertyOf(entry, other) || other.name != chosen.name) continue;
    std::erase_if(other.parameters, [](const KeptParameter& p) { return p.name == "PREF"; });
    // The mark can also stand as a pref value among the types, so it goes from there too, and a
    // TYPE left with no values goes with it.
    for (KeptParameter& parameter : other.parameters)
      if (parameter.name == "TYPE")
        std::erase_if(parameter.values, [](const std::string& v) { return Lower(v) == "pref"; });
    std::erase_if(other.parameters,
                  [](const KeptParameter& p) { return p.name == "TYPE" && p.values.empty(); });
    entry = EntryOf(other);
  }
}

void Change(Box& box, bool add) {
  KeptProperty property;
  if (!add) {
    const KeptEntry* entry = box.Current();
    if (entry == nullptr || !PropertyOf(*entry, property) || IsPicture(property)) {
      Beep(BeepKind::Refused);
      return;
    }
  }
  if (!EditInForm(property)) return;
  std::size_t at = 0;
  if (add) {
    box.entries.push_back(EntryOf(property));
    at = box.entries.size() - 1;
  } else {
    at = box.shown[static_cast<std::size_t>(box.bar)];
    box.entries[at] = EntryOf(property);
  }
  TakeMarkFromOthers(box, &box.entries[at]);
  box.Store();
  // Store has rebuilt shown, so the entry is looked up again by its index in entries and the bar
  // put on it. This counts on the entries being read back in the order they were written.
  const auto placed = std::find(box.shown.begin(), box.shown.end(), at);
  if (placed != box.shown.end()) box.bar = static_cast<int>(placed - box.shown.begin());
}

void Delete(Box& box) {
  if (box.Current() == nullptr) {
    Beep(BeepKind::Refused);
    return;
  }
  // Asks again until Y or Esc. An extended key can carry the same code as Y, so it does not count
  // as a yes.
  for (;;) {
    ShowTimedNotice("", kDeleteEntryQuestion, 0);
    const uint8_t answer = UpperChar(ReadKey());
    if (answer == key::Esc) return;
    if (answer == 'Y' && !Keyboard().lastKeyExtended) break;
  }
  // shown turns the bar into an index into entries: with shown {0, 2} and bar 1 it is entries[2]
  // that goes.
  box.entries.erase(box.entries.begin() +
                    static_cast<std::ptrdiff_t>(box.shown[static_cast<std::size_t>(box.bar)]));
  box.Store();
}

}  // namespace

void KeptPropertiesBox() {
  if (!AllFilesOpen() || !FileOf(FileId::Contacts).recordPresent) {
    Beep(BeepKind::Refused);
    return;
  }
  Box box;
  box.contactNumber = static_cast<long>(FileOf(FileId::Contacts).Number(contact::RECORD_NO));
  box.uid = UidOf(ApplicationFiles(), {box.contactNumber, UidOwner::Contact, 0});
  box.Load();
  const int left = std::max(1, (Video().columns - kBoxWidth) / 2 + 1);
  if (!OpenWindow(0, left, 3, kBoxWidth, kBoxHeight, kBoxAttribute, kBoxAttribute, 0x08,
                  kSingleFrame.c_str(), kTitleTopCentred, kKeptBoxTitle)) {
    Beep(BeepKind::Refused);
    return;
  }
  box.window = TopWindow();
  ShowWindow(Visibility::Shown, box.window);
  for (;;) {
    box.Draw();
    const uint8_t pressed = ReadKey();
    const bool extended = Keyboard().lastKeyExtended;
    if (!extended && pressed == key::Esc) break;
    if (!extended && pressed == key::Enter) {
      Change(box, false);
      continue;
    }
    if (!extended) continue;
    switch (pressed) {
      // These may take bar out of range, as End does with -1 on an empty list; Draw puts it right
      // before the next key is read.
      case key::Up: --box.bar; break;
      case key::Down: ++box.bar; break;
      case key::PgUp: box.bar -= kVisibleEntries; break;
      case key::PgDn: box.bar += kVisibleEntries; break;
      case key::Home: box.bar = 0; break;
      case key::End: box.bar = static_cast<int>(box.shown.size()) - 1; break;
      case key::Ins: Change(box, true); break;
      case key::Del: Delete(box); break;
      default: break;
    }
  }
  CloseWindow(box.window);
  // Screen 1 shows the preferred address.
  PaintFile(FileOf(FileId::Contacts));
}

}  // namespace qv
