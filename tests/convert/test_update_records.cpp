// SPDX-License-Identifier: MIT
// What --update takes from an output folder's record: a line made from the input as it is now
// with the same options is up to date, anything else is not; a record that is not one (a
// FIFO, garbage, too large) leaves each output to be judged by its time alone.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "convert/UpdateRecords.h"

namespace kestrune {
namespace {

using test::TempDir;

void SetTime(const std::string& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(UpdateRecords, LinesDecideAndTheTimeDecidesWithoutOne) {
  TempDir dir;
  const std::string input = dir / "in.bmp", output = dir / "in_PSP.bmp";
  test::WriteFileBytes(input, {1, 2, 3});
  test::WriteFileBytes(output, {4});
  SetTime(input, 1000);
  SetTime(output, 2000);
  {
    TUpdateRecords records;
    records.Made(input, output, "0123456789abcdef");
    std::string where;
    ASSERT_EQ(records.Save(&where), 0) << where;
  }
  const auto up_to_date = [&](const std::string& made_with) {
    return TUpdateRecords().UpToDate(input, output, made_with);
  };
  EXPECT_TRUE(up_to_date("0123456789abcdef"));
  EXPECT_FALSE(up_to_date("fedcba9876543210"));  // other options
  SetTime(input, 1001);                          // the input changed since
  EXPECT_FALSE(up_to_date("0123456789abcdef"));
  SetTime(input, 1000);

  // Records that are not one: every output is judged by its time (here newer: up to date;
  // then older: not).
  const std::string record = dir / kUpdateRecordName;
  const std::string garbage[] = {"", "3 1000.0 0123456789abcdef\n", "x\n\n\n",
                                 "3 1000.000000000 0123456789abcde in_PSP.bmp\n"};
  for (const std::string& text : garbage) {
    SCOPED_TRACE(text);
    test::WriteFileBytes(record, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(up_to_date("fedcba9876543210"));
  }
  std::filesystem::remove(record);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);  // opened without blocking, not read
  EXPECT_TRUE(up_to_date("fedcba9876543210"));
  SetTime(output, 999);
  EXPECT_FALSE(up_to_date("fedcba9876543210"));
  std::filesystem::remove(record);
}

// Saving keeps the lines of earlier runs, adds this run's, and drops those of outputs no
// longer there.
TEST(UpdateRecords, SaveMergesAndForgetsWhatIsGone) {
  TempDir dir;
  for (const char* name : {"a.bmp", "a_PSP.bmp", "b.bmp", "b_PSP.bmp"})
    test::WriteFileBytes(dir / name, {1});
  TUpdateRecords first;
  first.Made(dir / "a.bmp", dir / "a_PSP.bmp", "aaaaaaaaaaaaaaaa");
  first.Made(dir / "b.bmp", dir / "b_PSP.bmp", "bbbbbbbbbbbbbbbb");
  ASSERT_EQ(first.Save(nullptr), 0);
  std::filesystem::remove(dir / "b_PSP.bmp");
  test::WriteFileBytes(dir / "c.bmp", {1});
  test::WriteFileBytes(dir / "c_PSP.bmp", {1});
  TUpdateRecords second;
  second.Made(dir / "c.bmp", dir / "c_PSP.bmp", "cccccccccccccccc");
  ASSERT_EQ(second.Save(nullptr), 0);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / kUpdateRecordName);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find(" aaaaaaaaaaaaaaaa a_PSP.bmp\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("b_PSP.bmp"), std::string::npos) << text;
  EXPECT_NE(text.find(" cccccccccccccccc c_PSP.bmp\n"), std::string::npos) << text;
  EXPECT_TRUE(TUpdateRecords().UpToDate(dir / "a.bmp", dir / "a_PSP.bmp", "aaaaaaaaaaaaaaaa"));
  // Nothing else is left in the folder: the record is written whole under a hidden name.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".kestrune-made", "a.bmp", "a_PSP.bmp", "b.bmp",
                                                  "c.bmp", "c_PSP.bmp"}));
}

}  // namespace
}  // namespace kestrune
