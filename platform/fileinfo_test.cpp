/*
 * Tests the version-resource code through files in a temporary machine. It covers strict
 * FileVersion parsing, the exact text WriteVersionFile produces, lookup in a file itself or in its
 * sidecar, the accepted and malformed text forms, and the entries the writer must refuse. The
 * local ReadFile and WriteFile move raw bytes without the module's own reader or writer, so the
 * tests can plant any content.
 */
#include "platform/fileinfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using namespace std::string_literals;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

VersionInfo DriverInfo() {
  VersionInfo info;
  info.fileVersion = {3, 1, 0, 12};
  // The product version differs from the file version, so reading it back shows ProductVersion was
  // read and not defaulted from FileVersion.
  info.productVersion = {3, 1, 0, 0};
  info.strings = {{"FileDescription", "Tarsel wireless driver"}, {"Role", "station"}};
  return info;
}

class FileInfoTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so machine_ exists before the two paths below are
  // taken from DriversDirectory() and ProgramsDirectory().
  testing::TempMachine machine_;
  std::filesystem::path driver_ = DriversDirectory() / "tw54.sys";
  std::filesystem::path program_ = ProgramsDirectory() / "linkwell";
};

TEST(FileInfoVersion, ParseIsStrict) {
  struct Case {
    const char* text;
    std::optional<FileVersion> expected;
  };
  // Traces: "1.2.3" has no dot after its third field; "1.2.3.4.5" leaves "4.5" as a last field
  // that does not convert whole; "4294967297" is refused by length before conversion; signs and
  // blanks are not digits that from_chars takes.
  const Case cases[] = {
      {"3.1.0.12", FileVersion{3, 1, 0, 12}},
      {"0.0.0.0", FileVersion{}},
      {"65535.65535.65535.65535", FileVersion{65535, 65535, 65535, 65535}},
      {"01.2.3.4", FileVersion{1, 2, 3, 4}},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"65536.0.0.0", std::nullopt},
      {"0.0.0.65536", std::nullopt},
      {"4294967297.0.0.0", std::nullopt},
      {"-1.0.0.0", std::nullopt},
      {"+1.0.0.0", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"1.2.3.4x", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"1,2,3,4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FileVersion::Parse(c.text), c.expected);
  }
}

TEST(FileInfoVersion, ToStringRoundTrips) {
  // 65535 in two places checks that the widest fields survive both formatting and parsing.
  for (FileVersion v : {FileVersion{3, 1, 0, 12}, FileVersion{}, FileVersion{65535, 1, 65535, 2}}) {
    EXPECT_EQ(FileVersion::Parse(v.ToString()), v) << v.ToString();
  }
  EXPECT_EQ((FileVersion{65535, 0, 7, 1}).ToString(), "65535.0.7.1");
}

TEST_F(FileInfoTest, VersionFileRoundTrips) {
  ASSERT_TRUE(WriteVersionFile(driver_, DriverInfo()));
  // The string entries follow the two version lines in key order, as the map iterates them.
  EXPECT_EQ(ReadFile(driver_),
            "TARSEL-VERSIONINFO 1\nFileVersion=3.1.0.12\nProductVersion=3.1.0.0\n"
            "FileDescription=Tarsel wireless driver\nRole=station\n");
  std::optional<VersionInfo> read = GetFileVersionInfo(driver_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->fileVersion, DriverInfo().fileVersion);
  EXPECT_EQ(read->productVersion, DriverInfo().productVersion);
  EXPECT_EQ(read->strings, DriverInfo().strings);
}

TEST_F(FileInfoTest, ProgramsCarryTheirVersionInASidecar) {
  // These bytes do not start with the marker, so lookup turns to the sidecar, which does not exist
  // yet.
  WriteFile(program_,
            "\x7f"
            "ELF\x02\x01\x01\0\0\0binary"s);
  EXPECT_FALSE(GetFileVersionInfo(program_).has_value());

  EXPECT_EQ(VersionSidecar(program_), ProgramsDirectory() / "linkwell.vinfo");
  ASSERT_TRUE(WriteVersionFile(VersionSidecar(program_), DriverInfo()));
  std::optional<VersionInfo> read = GetFileVersionInfo(program_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->fileVersion, DriverInfo().fileVersion);
  EXPECT_EQ(read->strings, DriverInfo().strings);

  // A sidecar does not make a missing file exist.
  std::filesystem::remove(program_);
  EXPECT_FALSE(GetFileVersionInfo(program_).has_value());
}

TEST_F(FileInfoTest, ProgramsLargerThanTheTextBoundStillUseTheirSidecar) {
  // 200 KiB is over the 64 KiB bound, but only the head is read and it lacks the marker, so the
  // sidecar decides.
  WriteFile(program_, std::string(200 * 1024, '\x90'));
  ASSERT_TRUE(WriteVersionFile(VersionSidecar(program_), DriverInfo()));
  EXPECT_TRUE(GetFileVersionInfo(program_).has_value());
}

TEST_F(FileInfoTest, AcceptedTextForms) {
  struct Case {
    const char* name;
    std::string text;
    FileVersion file;
    FileVersion product;
    std::map<std::string, std::string> strings;
  };
  // In "blanks and no final newline" the key and value are trimmed and the line splits at its
  // first '=', giving Comments = "a = b". In "first string wins", Role stays "a" because a
  // repeated key does not replace the stored one.
  const Case cases[] = {
      {"crlf",
       "TARSEL-VERSIONINFO 1\r\nFileVersion=1.2.3.4\r\nProductVersion=5.6.7.8\r\nRole=ap\r\n",
       {1, 2, 3, 4},
       {5, 6, 7, 8},
       {{"Role", "ap"}}},
      {"product defaults to file",
       "TARSEL-VERSIONINFO 1\nFileVersion=1.2.3.4\n",
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       {}},
      {"blanks and no final newline",
       "TARSEL-VERSIONINFO 1\n\nFileVersion = 1.2.3.4\n  Comments = a = b  ",
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       {{"Comments", "a = b"}}},
      {"first string wins",
       "TARSEL-VERSIONINFO 1\nFileVersion=9.0.0.1\nRole=a\nRole=b\n",
       {9, 0, 0, 1},
       {9, 0, 0, 1},
       {{"Role", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(driver_, c.text);
    std::optional<VersionInfo> read = GetFileVersionInfo(driver_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->fileVersion, c.file);
    EXPECT_EQ(read->productVersion, c.product);
    EXPECT_EQ(read->strings, c.strings);
  }
}

TEST_F(FileInfoTest, MalformedTextsHaveNoResource) {
  const std::string valid = "TARSEL-VERSIONINFO 1\nFileVersion=1.2.3.4\n";
  struct Case {
    const char* name;
    std::string text;
  };
  // "header not first" starts with an empty line, and that empty line is what gets compared with
  // the header. The padding line in "over 64 KiB" alone is longer than 65536 bytes.
  const Case cases[] = {
      {"empty", ""},
      {"other format version", "TARSEL-VERSIONINFO 2\nFileVersion=1.2.3.4\n"},
      {"header not first", "\n" + valid},
      {"header in lower case", "tarsel-versioninfo 1\nFileVersion=1.2.3.4\n"},
      {"no file version", "TARSEL-VERSIONINFO 1\nProductVersion=1.2.3.4\n"},
      {"short file version", "TARSEL-VERSIONINFO 1\nFileVersion=1.2.3\n"},
      {"bad product version", valid + "ProductVersion=1.2.3.70000\n"},
      {"line without '='", valid + "junk\n"},
      {"empty key", valid + "=value\n"},
      {"over 64 KiB", valid + "Pad=" + std::string(64 * 1024, 'p') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(driver_, c.text);
    EXPECT_FALSE(GetFileVersionInfo(driver_).has_value());
    // The same text as a sidecar of a program is refused too.
    WriteFile(program_,
              "\x7f"
              "ELF");
    // The program written just above never starts with the marker, so lookup reaches this sidecar.
    WriteFile(VersionSidecar(program_), c.text);
    EXPECT_FALSE(GetFileVersionInfo(program_).has_value());
  }
}

TEST_F(FileInfoTest, WriteRefusesStringsTheFormCannotHold) {
  struct Case {
    const char* name;
    std::string key;
    std::string value;
  };
  // None of these would read back: the value with a line break would add a second FileVersion
  // line, the leading space would be trimmed away, and "A=B" would split at its '='.
  const Case cases[] = {
      {"reserved key", "FileVersion", "1.2.3.4"},
      {"'=' in key", "A=B", "x"},
      {"empty key", "", "x"},
      {"line break in value", "Role", "station\nFileVersion=9.9.9.9"},
      {"blank around value", "Role", " station"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VersionInfo info = DriverInfo();
    info.strings[c.key] = c.value;
    EXPECT_FALSE(WriteVersionFile(driver_, info));
    // The refusal comes before any write, so the driver path the fixture starts without stays
    // absent.
    EXPECT_FALSE(std::filesystem::exists(driver_));
  }
}

}  // namespace
}  // namespace platform
