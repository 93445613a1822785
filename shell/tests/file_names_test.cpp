/*
 * Checks how a file name is split into base and extension, and how replacement names are built
 * from the two parts. A parameterized test passes each name through split_file_name and gives the
 * resulting NameParts to numbered_name and stamped_name. The other tests fix the highest number
 * and tell which last path segments count as plain file names.
 */
#include "files/file_names.h"

#include <gtest/gtest.h>

namespace vyt {
namespace {

struct NameCase {
  const char* name;
  const char* base;
  const char* extension;
  const char* first_numbered;
  const char* stamped;  // at 1700000000123 ms
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class NextFreeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NextFreeName, SplitsAtTheLastDotThatIsNotTheFirstCharacter) {
  const NameCase& c = GetParam();
  // In ".bashrc" the only dot is the first character, so there is no extension and the number goes
  // at the end: ".bashrc(1)". In "..x" the last dot is the second character, which leaves "." as
  // the base and ".x" as the extension.
  const NameParts parts = split_file_name(c.name);
  EXPECT_EQ(parts.base, c.base);
  EXPECT_EQ(parts.extension, c.extension);
  EXPECT_EQ(numbered_name(parts, 1), c.first_numbered);
  EXPECT_EQ(stamped_name(parts, 1700000000123), c.stamped);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NextFreeName,
    ::testing::Values(NameCase{"a.txt", "a", ".txt", "a(1).txt", "a_1700000000123.txt"},
                      NameCase{".bashrc", ".bashrc", "", ".bashrc(1)", ".bashrc_1700000000123"},
                      NameCase{"noext", "noext", "", "noext(1)", "noext_1700000000123"},
                      NameCase{"a.b.c", "a.b", ".c", "a.b(1).c", "a.b_1700000000123.c"},
                      NameCase{"..x", ".", ".x", ".(1).x", "._1700000000123.x"},
                      NameCase{"报告 2024.docx", "报告 2024", ".docx", "报告 2024(1).docx", "报告 2024_1700000000123.docx"},
                      NameCase{"trailing.", "trailing", ".", "trailing(1).", "trailing_1700000000123."}));

TEST(NextFreeName, NumbersRunUpToTheLastBeforeTheTimeStamp) {
  const NameParts parts = split_file_name("a.txt");
  EXPECT_EQ(numbered_name(parts, kMaxNumberedName), "a(999).txt");
  EXPECT_EQ(kMaxNumberedName, 999);
}

TEST(FileName, PlainNamesAndLastSegments) {
  struct Case {
    const char* path;
    const char* last;
    bool plain;
  };
  // An empty segment, "." and ".." are not plain, while "..." is an ordinary name.
  const Case cases[] = {
      {"/a/b.txt", "b.txt", true}, {"/a/", "", false},   {"/a/.", ".", false}, {"/a/..", "..", false},
      {"/a/...", "...", true},     {"/", "", false},     {"b", "b", true},     {"/a/.hidden", ".hidden", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last_segment(c.path), c.last) << c.path;
    EXPECT_EQ(is_plain_file_name(last_segment(c.path)), c.plain) << c.path;
  }
  EXPECT_FALSE(is_plain_file_name("a/b"));
}

}  // namespace
}  // namespace vyt
