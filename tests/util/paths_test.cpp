/*
 * Checks path resolution, directory changes, the program search and the splitting of a path into
 * parts. Most tests run inside a scratch tree with its "a" folder as the current directory,
 * because relative names resolve against that process-wide state. The fixture saves the earlier
 * directory and returns to it. Functions that may visit other directories are checked to leave the
 * current one as it was.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs.h"
#include "util/strings.h"

namespace qv {
namespace {

// A scratch tree, entered for the test:  <root>/a/b/, <root>/a/file.txt,
// <root>/bin/tool; the current directory is <root>/a.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::CurrentDirectory();
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qv-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The physical path, as the current directory reports it.
    root_ = std::filesystem::canonical(pattern).string();
    ASSERT_TRUE(platform::MakeDirectories(root_ + "/a/b"));
    ASSERT_TRUE(platform::MakeDirectories(root_ + "/bin"));
    std::ofstream(root_ + "/a/file.txt") << "x";
    std::ofstream(root_ + "/bin/tool") << "x";
    ASSERT_TRUE(platform::ChangeDirectory(root_ + "/a"));
  }
  void TearDown() override {
    // Leave the tree before deleting it, or the process would be left in a directory that no
    // longer exists.
    platform::ChangeDirectory(saved_);
    std::filesystem::remove_all(root_);
  }
  std::string saved_, root_;
  char out_[kStringBuffer] = {};
};

TEST_F(Paths, NormalizePathResolvesDotsAndDoubledSlashes) {
  struct Case {
    const char* path;
    std::string expected;
  };
  // Relative paths are resolved from here: "b/../c" becomes a + "/c". A ".." at the root stays at
  // the root. No such files need exist, as the letters resolve purely as text.
  const std::string a = root_ + "/a";
  for (const Case& c :
       {Case{"/A/B/../C", "/A/C"}, Case{"/x//y/./z/", "/x/y/z"}, Case{"/../../x", "/x"},
        Case{"/..", "/"}, Case{"/", "/"}, Case{"b/../c", a + "/c"}, Case{".", a}, Case{"", a},
        Case{"../bin", root_ + "/bin"}})
    EXPECT_EQ(NormalizePath(out_, c.path), c.expected) << c.path;
}

TEST_F(Paths, NormalizePathFailsRatherThanCutting) {
  // At 301 characters this exceeds the 255 that fit, and a cut path could name some other file.
  const std::string tooLong = "/" + std::string(300, 'x');
  EXPECT_STREQ(NormalizePath(out_, tooLong.c_str()), "");
  // Long on the way in, short once resolved: that is fine.
  const std::string resolves = "/" + std::string(200, 'x') + "/../" + std::string(100, 'y');
  // 305 characters go in and 101 come out, so the limit applies to the result and not to the
  // input.
  EXPECT_EQ(NormalizePath(out_, resolves.c_str()), "/" + std::string(100, 'y'));
}

TEST_F(Paths, AddDriveAndDirMakesRelativePathsAbsolute) {
  EXPECT_EQ(AddDriveAndDir(out_, "x/y"), root_ + "/a/x/y");
  EXPECT_STREQ(AddDriveAndDir(out_, "/x/y"), "/x/y");
}

TEST_F(Paths, FullNameOfFilesAndDirectories) {
  // The name must exist here, unlike with NormalizePath. A directory comes back with a trailing
  // slash, whether or not one was given, which tells it from a file.
  EXPECT_EQ(FullName(out_, "file.txt"), root_ + "/a/file.txt");
  EXPECT_EQ(FullName(out_, "../a/./file.txt"), root_ + "/a/file.txt");
  EXPECT_EQ(FullName(out_, "b"), root_ + "/a/b/");
  EXPECT_EQ(FullName(out_, "b/"), root_ + "/a/b/");
  EXPECT_EQ(FullName(out_, "."), root_ + "/a/");  // the current directory, as a bare drive was
  EXPECT_STREQ(FullName(out_, "/"), "/");
  EXPECT_STREQ(FullName(out_, "missing.txt"), "");
  EXPECT_STREQ(FullName(out_, "file.txt/"), "");  // a file is not a directory
  EXPECT_STREQ(FullName(out_, ""), "");
  EXPECT_EQ(platform::CurrentDirectory(), root_ + "/a");
}

TEST_F(Paths, CanonicalDirComesBackToTheCurrentDirectory) {
  EXPECT_EQ(CanonicalDir(out_, "../bin"), root_ + "/bin/");
  EXPECT_STREQ(CanonicalDir(out_, "nowhere"), "");
  EXPECT_STREQ(CanonicalDir(out_, ""), "");
  // Resolving "../bin" and failing on "nowhere" must both leave the process where it started.
  EXPECT_EQ(platform::CurrentDirectory(), root_ + "/a");
}

TEST_F(Paths, ChangeDirDropsATrailingSlash) {
  EXPECT_FALSE(ChangeDir(""));
  EXPECT_TRUE(ChangeDir("b/"));
  EXPECT_EQ(platform::CurrentDirectory(), root_ + "/a/b");
  // The root is the exception to dropping the slash, since without it no path would remain.
  EXPECT_TRUE(ChangeDir("/"));
  EXPECT_TRUE(GetCurrentDir(out_, 0));
  EXPECT_STREQ(out_, "/");
  EXPECT_FALSE(ChangeDir("/no/such/place"));
}

TEST_F(Paths, SearchProgramLooksHereThenAlongTheList) {
  // The list begins with blank entries and a directory that does not exist; the search has to pass
  // over them to reach bin.
  const std::string list = "::/no/such:" + root_ + "/bin";
  EXPECT_EQ(SearchProgram(out_, "tool", list.c_str()), root_ + "/bin/tool");
  EXPECT_EQ(SearchProgram(out_, "file.txt", list.c_str()), root_ + "/a/file.txt");
  EXPECT_STREQ(SearchProgram(out_, "b", list.c_str()), "");  // directories are not files to load
  EXPECT_STREQ(SearchProgram(out_, "absent", list.c_str()), "");
  // A name with its own directory part is found without help from the list.
  EXPECT_EQ(SearchProgram(out_, "../bin/tool", ""), root_ + "/bin/tool");
}

TEST(SplitPath, PartsAndFlags) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
    int flags;
  };
  // The directory keeps its slash and the extension its dot, so the three parts joined give the
  // path again. A dot in a directory name, a leading dot and ".." do not start an extension.
  const Case cases[] = {
      {"/data/LS1.DAT", "/data/", "LS1", ".DAT", kSplitDirectory | kSplitName | kSplitExtension},
      {"LS1.K1", "", "LS1", ".K1", kSplitName | kSplitExtension},
      {"/data/", "/data/", "", "", kSplitDirectory},
      {"a.b/c", "a.b/", "c", "", kSplitDirectory | kSplitName},
      {"/x/..", "/x/", "..", "", kSplitDirectory | kSplitName},
      {".profile", "", ".profile", "", kSplitName},
      {"*.DAT", "", "*", ".DAT", kSplitWildcards | kSplitName | kSplitExtension},
  };
  for (const Case& c : cases) {
    char dir[kStringBuffer], name[kStringBuffer], ext[kStringBuffer];
    // Flags are compared as a whole, so an extra bit fails as surely as a missing one.
    EXPECT_EQ(SplitPath(c.path, dir, name, ext), c.flags) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

}  // namespace
}  // namespace qv
