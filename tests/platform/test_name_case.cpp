// SPDX-License-Identifier: MIT
// How a folder compares names: the case folding of names, and the rule learned from a folder
// of a file system that tells letter case apart (those that fold it, FAT and exFAT, are
// mounted through FUSE in tests/scripts/memory_card.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/NameCase.h"

namespace kestrune {
namespace {

TEST(NameCase, FoldCaseFoldsEveryLetterAndKeepsOtherBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"IMG_psp.Jpg", "IMG_PSP.JPG"},
      {"é.bmp", "É.BMP"},                                      // Latin-1 letters
      {"straße", "STRAßE"},                                    // no one-letter upper case: kept
      {"ωμέγα", "ΩΜΈΓΑ"},                                      // Greek
      {"фото", "ФОТО"},                                        // Cyrillic
      {"写真_a", "写真_A"},                                    // no case
      {std::string("a\xff\xc3z"), std::string("A\xff\xc3Z")},  // not UTF-8: kept as it is
      {std::string("\xc0\xaf"), std::string("\xc0\xaf")},      // an overlong form: kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldCase(c.in), c.out) << c.in;
}

// A folder of the test's file system tells letter case apart, whether it has names to look
// up, has none (a hidden file is made to ask, and removed), or is not made yet (the folder
// above answers); asked without writing, an empty folder writes nothing. Its keys are the
// paths themselves.
TEST(NameCase, AFolderThatTellsCaseApartComparesExactly) {
  test::TempDir empty, full;
  test::WriteFileBytes(full / "Photo.JPG", {'x'});
  EXPECT_EQ(LearnNameCase(full.Path(), true), TNameCase::Exact);
  EXPECT_EQ(LearnNameCase(full.Path(), false), TNameCase::Exact);
  EXPECT_EQ(LearnNameCase(empty.Path(), true), TNameCase::Exact);
  EXPECT_EQ(LearnNameCase(empty.Path(), false), TNameCase::Exact);
  EXPECT_EQ(LearnNameCase(full.Path() + "/not/made", false), TNameCase::Exact);
  EXPECT_EQ(empty.List(), std::vector<std::string>{});
  EXPECT_EQ(full.List(), std::vector<std::string>{"Photo.JPG"});
  EXPECT_EQ(NameKey(full / "a_PSP.jpg", TNameCase::Exact), full / "a_PSP.jpg");
}

// A folded key keeps the path of the file system's root as it is (another file system
// compares those names) and folds the names below it.
TEST(NameCase, FoldedKeysFoldOnlyTheNamesOfTheFileSystem) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0755), 0);
  const std::string key = NameKey(dir.Path() + "/Sub/a_PSP.jpg", TNameCase::Folded);
  // The temporary folder's file system reaches up to a root above it: everything below that
  // root is folded, so the key ends with the folded names and starts with the root's path.
  EXPECT_EQ(key.substr(key.size() - 14), "/SUB/A_PSP.JPG");
  EXPECT_EQ(key, NameKey(dir.Path() + "/Sub/A_psp.JPG", TNameCase::Folded));
  EXPECT_NE(key, NameKey(dir.Path() + "/Sub/b_PSP.jpg", TNameCase::Folded));
}

}  // namespace
}  // namespace kestrune
