// The resource compiler: turns the readable sources of resources/ into the
// files the program loads.
//
//   zvc <resource folder> <output folder>
//
// reads              writes
//   LS.zvw.txt         LS.ZVW       the screen window file
//   LS.zvh.txt         LS.ZVH       the help file
//   CCUA.men.txt       CCUA.MEN     the menu file
//   categories.txt     CTGRIE1.DAT  the shipped categories, one per line,
//                      CTGRIE1.K1   and their index
//
// A source that does not compile is reported with its line and nothing is
// written for it; the exit code is then 1.  The screens are also checked
// against the field table of records/screen_layout.h, so that a label moved
// over a field's place is caught here rather than on the screen.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "formats/menu_source.h"
#include "platform/cp437.h"
#include "records/screen_layout.h"
#include "formats/screen_layout_check.h"
#include "formats/wfile_source.h"
#include "util/version.h"

namespace {

constexpr int kCategoryRecordLength = 45;  // status field + 40 characters + NUL
constexpr int kCategoryKeyLength = 40;

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zvc: cannot read %s\n", path.c_str());
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "zvc: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool Fail(const std::string& source, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
  return false;
}

bool CompileWindowFile(const std::string& source, const std::string& target, bool checkScreens) {
  std::string text, error;
  if (!ReadText(source, text)) return false;
  qv::WindowFileSource parsed;
  if (!qv::ParseWindowFileSource(text, parsed, error)) return Fail(source, error);
  if (checkScreens) {
    std::vector<std::string> conflicts = qv::FieldAreaConflicts(parsed, qv::AllFieldAreas());
    for (const std::string& conflict : conflicts) Fail(source, conflict);
    if (!conflicts.empty()) return false;
  }
  return WriteBytes(target, qv::BuildWindowFile(parsed));
}

bool CompileMenuFile(const std::string& source, const std::string& target) {
  std::string text, error;
  if (!ReadText(source, text)) return false;
  qv::MenuFileSource parsed;
  if (!qv::ParseMenuFileSource(text, parsed, error)) return Fail(source, error);
  return WriteBytes(target, qv::BuildMenuFile(parsed));
}

// The categories, one per line (blank lines and "#" lines skipped), written
// through the engine so that the files are exactly what the program opens.
bool CompileCategories(const std::string& source, const std::string& folder) {
  std::string text;
  if (!ReadText(source, text)) return false;
  std::vector<std::string> categories;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string category = qv::Utf8ToCp437(line);
    if (category.size() > static_cast<std::size_t>(kCategoryKeyLength))
      return Fail(source, "\"" + line + "\" is longer than 40 characters");
    if (std::find(categories.begin(), categories.end(), category) != categories.end())
      return Fail(source, "\"" + line + "\" is listed twice");
    categories.push_back(category);
  }
  qv::InitEngine();
  std::string dataName = folder + "/CTGRIE1.DAT";
  std::string indexName = folder + "/CTGRIE1.K1";
  qv::DataFile data;
  qv::IndexFile index;
  if (!qv::CreateDataFile(data, dataName.c_str(), kCategoryRecordLength))
    return Fail(dataName, "cannot be created");
  qv::CreateIndexFile(index, indexName.c_str(), kCategoryKeyLength, false);
  for (const std::string& category : categories) {
    char record[kCategoryRecordLength] = {};
    std::memset(record + 4, ' ', kCategoryKeyLength);
    std::memcpy(record + 4, category.data(), category.size());
    int32_t number = 0;
    qv::InsertRecord(data, number, record);
    char key[qv::kMaxKeyLength + 1] = {};
    std::memcpy(key, record + 4, kCategoryKeyLength);
    qv::InsertKey(index, number, key);
  }
  qv::CloseIndexFile(index);
  qv::CloseDataFile(data);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(
          argc, argv, "zvc",
          "usage: zvc <resource folder> <output folder>\n"
          "Compiles the screens, help texts, menus and categories of the resource folder.\n"))
    return 0;
  if (argc != 3) {
    std::fprintf(stderr, "usage: zvc <resource folder> <output folder>\n");
    return 2;
  }
  const std::string in = argv[1];
  const std::string out = argv[2];
  bool good = CompileWindowFile(in + "/LS.zvw.txt", out + "/LS.ZVW", true);
  good = CompileWindowFile(in + "/LS.zvh.txt", out + "/LS.ZVH", false) && good;
  good = CompileMenuFile(in + "/CCUA.men.txt", out + "/CCUA.MEN") && good;
  good = CompileCategories(in + "/categories.txt", out) && good;
  return good ? 0 : 1;
}
