/*
 * Tests IniFile and the profile functions against files written into a temporary machine root.
 * Each fixture test writes INI text with Write, calls GetPrivateProfileString,
 * GetPrivateProfileInt or WritePrivateProfileString on that file, and compares exact bytes: those
 * left in the buffer, or the whole file afterwards. Get fills its buffer with '#' beforehand so a
 * test can see where the call stopped writing, including its NULs. Table-driven tests wrap each
 * case in SCOPED_TRACE so a failure names the case.
 */
#include "platform/ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

// One line per parsing rule: a key before any section, quotes, duplicates differing in case,
// indentation, a commented key, a line without '=', a repeated section under another case, and
// CRLF endings. Orphan is never found because it lies in no section, and Extra is never found
// because the first [General] wins over the later [general].
constexpr const char* kSample =
    "; settings of the sample\n"
    "Orphan=before any section\n"
    "[General]\n"
    "Name = Tarsel Wlan  \n"
    "Empty=\n"
    "Quoted=\"  spaced  \"\n"
    "Single='one'\n"
    "Mismatched=\"half'\n"
    "OnlyQuote=\"\n"
    "Inner=a \"b\" c\n"
    "Dup=first\n"
    "dup=second\n"
    "\t  Indented  =  yes\n"
    ";Commented=no\n"
    "NoEquals\n"
    "Equals=a=b\n"
    "\n"
    "  [ Second ]  \n"
    "Key=v2\n"
    "[general]\n"
    "Extra=in a repeated section\n"
    "[Crlf]\r\n"
    "Key=crlf value\r\n";

// Binary mode keeps "\r\n" intact, so the CRLF test compares the bytes as written.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class IniTest : public ::testing::Test {
 protected:
  // Rewrites file_ in binary each call, so tests control the exact line endings; the temporary
  // stream closes at the end of the statement, before any read.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

  // The bytes a call left in a fresh buffer of `size` (filled with '#'), and its result.
  std::pair<std::string, uint32_t> Get(const char* section, const char* key, const char* def,
                                       uint32_t size, size_t show) {
    // The buffer is at least `show` long so bytes past `size` can be inspected. For example, a
    // 64-byte call shown over 22 bytes exposes a 21-byte list plus one '#' proving nothing was
    // written after it.
    std::string buf(std::max<size_t>(size, show), '#');
    uint32_t n = GetPrivateProfileString(section, key, def, buf.data(), size, file_);
    return {buf.substr(0, show), n};
  }

  testing::TempMachine machine_;
  // A path with a folder, so it is not redirected to the Windows directory as a bare name would
  // be.
  std::filesystem::path file_ = machine_.Root() / "sample.ini";
};

TEST_F(IniTest, ValuesFollowProfileRules) {
  Write(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  };
  // Some cases are easy to misread: a default loses trailing blanks ("dflt \t " gives "dflt") but
  // keeps leading ones; mismatched quotes and a lone quote stay as they are; only the first of
  // Dup/dup counts.
  const Case cases[] = {
      {"General", "Name", "d", "Tarsel Wlan"},
      {"GENERAL", "nAmE", "d", "Tarsel Wlan"},
      {"General", "Empty", "d", ""},
      {"General", "Missing", "dflt", "dflt"},
      {"General", "Missing", "dflt \t ", "dflt"},
      {"General", "Missing", "  lead", "  lead"},
      {"General", "Missing", nullptr, ""},
      {"Nowhere", "Name", "d", "d"},
      {"General", "Quoted", "d", "  spaced  "},
      {"General", "Single", "d", "one"},
      {"General", "Mismatched", "d", "\"half'"},
      {"General", "OnlyQuote", "d", "\""},
      {"General", "Inner", "d", "a \"b\" c"},
      {"General", "Dup", "d", "first"},
      {"General", "Indented", "d", "yes"},
      {"General", "Commented", "d", "d"},
      {"General", ";Commented", "d", "d"},
      {"General", "NoEquals", "d", "d"},
      {"General", "Equals", "d", "a=b"},
      {"General", "Extra", "d", "d"},
      {"General", "Orphan", "d", "d"},
      {"Second", "Key", "d", "v2"},
      {"Crlf", "Key", "d", "crlf value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // Size 64 fits every value; showing one byte past the text checks its NUL, and n excludes that
    // NUL.
    auto [text, n] = Get(c.section, c.key, c.def, 64, c.expected.size() + 1);
    EXPECT_EQ(text, c.expected + '\0');
    EXPECT_EQ(n, c.expected.size());
  }
}

TEST_F(IniTest, ListsSectionsAndKeys) {
  Write(kSample);
  // "General\0Second\0Crlf\0\0" is 7+1+6+1+4+1+1 = 21 bytes; 20 is returned because the final NUL
  // is not counted. " Second " appears trimmed and [general] only once.
  auto [sections, n] = Get(nullptr, nullptr, "ignored", 64, 22);
  EXPECT_EQ(sections, "General\0Second\0Crlf\0\0#"s);
  EXPECT_EQ(n, 20u);
  // Only keys of the first General: dup, the commented key, NoEquals and Extra are absent.
  const std::string keyList =
      "Name\0Empty\0Quoted\0Single\0Mismatched\0OnlyQuote\0Inner\0Dup\0Indented\0Equals\0\0"s;
  auto [keys, k] = Get("general", nullptr, "ignored", 128, keyList.size());
  EXPECT_EQ(keys, keyList);
  EXPECT_EQ(k, keyList.size() - 1);
  // A missing section gives an empty list: a lone NUL and 0.
  auto [none, z] = Get("Nowhere", nullptr, "ignored", 8, 2);
  EXPECT_EQ(none, "\0#"s);
  EXPECT_EQ(z, 0u);
}

TEST_F(IniTest, CutsToTheBuffer) {
  Write(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    uint32_t size;
    std::string expected;  // bytes written, then one untouched '#'
    uint32_t returned;
  };
  // Worked cuts: size 11 for the 11-byte "Tarsel Wlan" keeps 10 bytes and returns 10 (size - 1); a
  // list at size 20 keeps "General\0Second\0Crl" (18 bytes) plus two NULs and returns 18 (size -
  // 2); size 0 writes nothing.
  const Case cases[] = {
      {"General", "Name", "", 12, "Tarsel Wlan\0"s, 11},
      {"General", "Name", "", 11, "Tarsel Wla\0"s, 10},
      {"General", "Name", "", 2, "T\0"s, 1},
      {"General", "Name", "", 1, "\0"s, 0},
      {"General", "Name", "", 0, ""s, 0},
      {"General", "Missing", "abcdef", 4, "abc\0"s, 3},
      {nullptr, nullptr, "", 21, "General\0Second\0Crlf\0\0"s, 20},
      {nullptr, nullptr, "", 20, "General\0Second\0Crl\0\0"s, 18},
      {nullptr, nullptr, "", 10, "General\0\0\0"s, 8},
      {nullptr, nullptr, "", 9, "General\0\0"s, 7},
      {nullptr, nullptr, "", 2, "\0\0"s, 0},
      {nullptr, nullptr, "", 1, "\0"s, 0},
      {nullptr, nullptr, "", 0, ""s, 0},
      {"Second", nullptr, "", 4, "Ke\0\0"s, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + (c.section ? " value" : " list"));
    // One byte beyond `size`, which must stay '#'.
    std::string buf(c.size + 1, '#');
    uint32_t n = GetPrivateProfileString(c.section, c.key, c.def, buf.data(), c.size, file_);
    EXPECT_EQ(buf, c.expected + '#');
    EXPECT_EQ(n, c.returned);
  }
}

// No Write: the file does not exist. "fallback  " loses its trailing blanks, giving 8 bytes; list
// requests ignore the default and give an empty list.
TEST_F(IniTest, MissingFileGivesDefaultsAndEmptyLists) {
  auto [value, n] = Get("General", "Name", "fallback  ", 32, 9);
  EXPECT_EQ(value, "fallback\0"s);
  EXPECT_EQ(n, 8u);
  auto [list, k] = Get(nullptr, nullptr, "fallback", 32, 2);
  EXPECT_EQ(list, "\0#"s);
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 17, file_), 17);
  EXPECT_FALSE(IniFile::Load(file_).has_value());
}

TEST_F(IniTest, IntegersTakeTheLeadingNumber) {
  // blank is empty, so it gives the default 99 while word gives 0; big and small clamp to INT_MAX
  // and INT_MIN; the "; note" after comment's value is not a comment, but parsing stops at the
  // first non-digit, giving 2.
  Write(
      "[n]\nplain=42\nneg=-7\nlead=12abc\nblank=\nword=abc\nspaced=  8  \nplus=+3\n"
      "big=99999999999\nsmall=-99999999999\ncomment=2        ; note\n");
  struct Case {
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"plain", 42},   {"neg", -7},        {"lead", 12},   {"blank", 99},
      {"word", 0},     {"spaced", 8},      {"plus", 3},    {"big", INT_MAX},
      {"missing", 99}, {"small", INT_MIN}, {"comment", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Section "N" reaches "[n]" because names are case-insensitive.
    EXPECT_EQ(GetPrivateProfileInt("N", c.key, 99, file_), c.expected);
  }
}

// Parse needs no file; Get returns "" for an empty value and nullopt for a missing key or section.
TEST(IniFileParse, GetTellsMissingFromEmpty) {
  IniFile ini = IniFile::Parse("[s]\nempty=\nfull=x\n[t]\n");
  EXPECT_EQ(ini.Get("s", "empty"), "");
  EXPECT_EQ(ini.Get("S", "FULL"), "x");
  EXPECT_EQ(ini.Get("s", "none"), std::nullopt);
  EXPECT_EQ(ini.Get("none", "full"), std::nullopt);
  EXPECT_THAT(ini.Sections(), ElementsAre("s", "t"));
  EXPECT_THAT(ini.Keys("S"), ElementsAre("empty", "full"));
  EXPECT_TRUE(ini.Keys("t").empty());
  EXPECT_TRUE(ini.Keys("none").empty());
  EXPECT_TRUE(IniFile::Parse("").Sections().empty());
}

// The comment lines and the blank line between sections must survive every edit unchanged.
constexpr const char* kEditable =
    "; settings\n"
    "[A]\n"
    "x=1\n"
    "; about y\n"
    "y=2\n"
    "\n"
    "[B]\n"
    "z=3\n";

TEST_F(IniTest, WritesChangeOnlyTheirLines) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    bool ok;
    std::string expected;
  };
  // A new key goes after the section's last key, before the blank line; a new section is appended
  // after a blank line. Rejected writes return false and leave the file untouched, for example a
  // value whose line break would start a section.
  const Case cases[] = {
      {"replace", "A", "y", "20", true, "; settings\n[A]\nx=1\n; about y\ny=20\n\n[B]\nz=3\n"},
      {"replace keeps the key's spelling", "a", "X", "9", true,
       "; settings\n[A]\nx=9\n; about y\ny=2\n\n[B]\nz=3\n"},
      {"add after the last key", "A", "w", "5", true,
       "; settings\n[A]\nx=1\n; about y\ny=2\nw=5\n\n[B]\nz=3\n"},
      {"add a section", "C", "k", "v", true, std::string(kEditable) + "\n[C]\nk=v\n"},
      {"delete a key", "A", "y", nullptr, true, "; settings\n[A]\nx=1\n; about y\n\n[B]\nz=3\n"},
      {"delete a section", "A", nullptr, nullptr, true, "; settings\n[B]\nz=3\n"},
      {"delete a missing key", "B", "none", nullptr, true, kEditable},
      {"delete a missing section", "C", nullptr, nullptr, true, kEditable},
      {"no section", nullptr, "x", "1", false, kEditable},
      {"line break in a value", "A", "x", "1\n[evil]", false, kEditable},
      {"'=' in a key", "A", "x=y", "1", false, kEditable},
      {"empty key", "A", " ", "1", false, kEditable},
      {"']' in a section", "A]", "x", "1", false, kEditable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from kEditable, since the previous case changed the file.
    Write(kEditable);
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file_), c.ok);
    EXPECT_EQ(ReadFile(file_), c.expected);
  }
}

// The file does not exist yet; the first write creates it, and "net" then adds to the existing
// [Net].
TEST_F(IniTest, WrittenValuesReadBack) {
  ASSERT_TRUE(WritePrivateProfileString("Net", "Ssid", "home", file_));
  EXPECT_EQ(ReadFile(file_), "[Net]\nSsid=home\n");
  ASSERT_TRUE(WritePrivateProfileString("net", "Channel", "6", file_));
  ASSERT_TRUE(WritePrivateProfileString("Other", "Empty", "", file_));
  EXPECT_EQ(GetPrivateProfileInt("NET", "channel", 0, file_), 6);
  auto [ssid, n] = Get("Net", "ssid", "", 16, 5);
  EXPECT_EQ(ssid, "home\0"s);
  auto [empty, e] = Get("Other", "Empty", "dflt", 16, 1);
  EXPECT_EQ(empty, "\0"s);
  EXPECT_EQ(e, 0u);
  // Written through temporary files, none of which is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(machine_.Root())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// Get finding neither k=1 nor k=2 shows both duplicates went; deleting section "a" also removes
// the repeated [a].
TEST_F(IniTest, DuplicatesAreRemovedWithTheFirst) {
  Write("[A]\nk=1\nk=2\n[a]\nk=3\n[B]\nz=1\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "K", nullptr, file_));
  auto [value, n] = Get("A", "k", "gone", 8, 5);
  EXPECT_EQ(value, "gone\0"s);
  ASSERT_TRUE(WritePrivateProfileString("a", nullptr, nullptr, file_));
  EXPECT_EQ(ReadFile(file_), "[B]\nz=1\n");
}

// Edits, added keys and the blank line before a new section all take the file's CRLF endings.
TEST_F(IniTest, CrlfFilesStayCrlf) {
  Write("[A]\r\nx=1\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "x", "5", file_));
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", file_));
  ASSERT_TRUE(WritePrivateProfileString("B", "z", "3", file_));
  EXPECT_EQ(ReadFile(file_), "[A]\r\nx=5\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
}

// The 1 returned is the length of "v".
TEST_F(IniTest, BareFileNameMeansTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "tarsel-bare.ini"));
  EXPECT_EQ(ReadFile(WindowsDirectory() / "tarsel-bare.ini"), "[S]\nk=v\n");
  char buf[8];
  EXPECT_EQ(GetPrivateProfileString("S", "k", "", buf, sizeof buf, "tarsel-bare.ini"), 1u);
  EXPECT_STREQ(buf, "v");
}

}  // namespace
}  // namespace platform
