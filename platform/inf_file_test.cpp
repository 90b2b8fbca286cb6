// Reading INF files: the component id, a section's lines and keyed values, with the odd files a
// machine may hold.
#include "platform/inf_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using namespace std::string_literals;

// Every case is judged only through InfComponentId, so each exercises Parse plus the
// [Manufacturer]-to-models lookup.
TEST(InfFileTest, OddFiles) {
  struct Case {
    const char* what;
    std::string text;
    std::string id;
  };
  // Less obvious traces: the repeated [Models] appends, so first_id stays first; after "[Models"
  // no section is open, so lost_id is dropped; the open quote is dropped, leaving open_id; the NUL
  // stays inside the section name, which then names no section.
  const Case cases[] = {
      {"plain", "[Manufacturer]\nM=Models\n[Models]\nDesc=Install,comp_id\n", "comp_id"},
      {"section names without case", "[MANUFACTURER]\nM=Models\n[mOdElS]\nD=I,the_id\n", "the_id"},
      {"blanks and comments",
       "  [ Manufacturer ] ; makers\n ; nothing\n\n  M  =  Models ; x\n"
       "[Models]\n  D = I , spaced_id  ; comment\n",
       "spaced_id"},
      {"quoted fields keep commas and semicolons",
       "[Manufacturer]\nM=\"Mo,dels\"\n[Mo,dels]\nD=\"a;b\",\"id;1\"\n", "id;1"},
      {"doubled quote inside quotes", "[Manufacturer]\nM=Models\n[Models]\nD=I,\"x\"\"y\"\n",
       "x\"y"},
      {"line continued", "[Manufacturer]\nM=Models\n[Models]\nD=Install,\\\n  cont_id\n",
       "cont_id"},
      {"string substitution",
       "[Manufacturer]\nM=%Models%\n[Strings]\nModels=Real\n"
       "Id=\"sub_id\"\n[Real]\nD=I,%Id%\n",
       "sub_id"},
      {"unknown string kept", "[Manufacturer]\nM=Models\n[Models]\nD=I,%NoSuch%\n", "%NoSuch%"},
      {"line without a key", "[Manufacturer]\nModels\n[Models]\nInstall,bare_id\n", "bare_id"},
      {"a section given twice continues",
       "[Models]\nD=I,first_id\n[Manufacturer]\nM=Models\n"
       "[Models]\nD=I,second_id\n",
       "first_id"},
      {"decorated models line", "[Manufacturer]\n%M%=MSFT,NTx86,NTamd64\n[MSFT]\nD=I,dec_id\n",
       "dec_id"},
      {"carriage returns", "[Manufacturer]\r\nM=Models\r\n[Models]\r\nD=I,cr_id\r\n", "cr_id"},
      {"UTF-8 mark", "\xEF\xBB\xBF[Manufacturer]\nM=Models\n[Models]\nD=I,bom_id\n", "bom_id"},
      {"no Manufacturer section", "[Models]\nD=I,id\n", ""},
      {"empty Manufacturer section", "[Manufacturer]\n[Models]\nD=I,id\n", ""},
      {"Manufacturer names nothing", "[Manufacturer]\nM=\n[Models]\nD=I,id\n", ""},
      {"models section missing", "[Manufacturer]\nM=Models\n", ""},
      {"models line with one field", "[Manufacturer]\nM=Models\n[Models]\nD=Install\n", ""},
      {"header without its bracket", "[Manufacturer]\nM=Models\n[Models\nD=I,lost_id\n", ""},
      {"lines before any section", "M=Models\n[Manufacturer]\nM=Models\n[Models]\nD=I,ok_id\n",
       "ok_id"},
      {"continuation at the end", "[Manufacturer]\nM=Models\n[Models]\nD=I,end_id\\", "end_id"},
      {"unterminated quote", "[Manufacturer]\nM=Models\n[Models]\nD=I,\"open_id\n", "open_id"},
      {"empty file", "", ""},
      {"NUL bytes", "[Manufacturer]\nM=Mod\0els\n[Models]\nD=I,x\n"s, ""},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case description, since all cases share one EXPECT.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InfComponentId(InfFile::Parse(c.text)), c.id);
  }
}

TEST(InfFileTest, Utf16FilesAreReadNarrowed) {
  const std::string ascii = "[Manufacturer]\r\nM=Models\r\n[Models]\r\nD=I,wide_id\r\n";
  // Builds UTF-16LE by hand: the FF FE mark, then each ASCII byte followed by a zero byte.
  std::string wide = "\xFF\xFE";
  for (char c : ascii) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  // Narrowing restores the ASCII text with its CRLF endings, and Trim then removes each '\r'.
  EXPECT_EQ(InfComponentId(InfFile::Parse(wide)), "wide_id");
  wide.push_back('x');  // an odd last byte is dropped
  EXPECT_EQ(InfComponentId(InfFile::Parse(wide)), "wide_id");
}

TEST(InfFileTest, FirstLineFields) {
  const InfFile inf = InfFile::Parse("[S]\nkey = a, \"b c\" ,, d\nnext=x\n[Empty]\n");
  // The section name matches without case; the key is not a field; quotes keep the inner blank;
  // ",," gives an empty field.
  EXPECT_EQ(inf.FirstLineFields("s"), (std::vector<std::string>{"a", "b c", "", "d"}));
  // A section with no lines gives nullopt, not an empty vector.
  EXPECT_EQ(inf.FirstLineFields("Empty"), std::nullopt);
  EXPECT_EQ(inf.FirstLineFields("Missing"), std::nullopt);
}

TEST(InfFileTest, LinesOfASection) {
  // The quoted "q,uoted" stays one field, and the keyless line gets an empty key.
  const InfFile inf = InfFile::Parse(
      "[Strings]\nDesc = \"Bridge\"\n"
      "[Models]\n%Desc% = Install, %Desc%, plain_id\nbare, \"q,uoted\"\n"
      "[Other]\nx = y\n"
      "[MODELS]\nlater = z\n");
  // Fields take their strings, keys stay as written; a section given twice continues.
  EXPECT_EQ(inf.Lines("models"), (std::vector<InfLine>{
                                     {"%Desc%", {"Install", "Bridge", "plain_id"}},
                                     {"", {"bare", "q,uoted"}},
                                     {"later", {"z"}},
                                 }));
  EXPECT_TRUE(inf.Lines("Missing").empty());
  EXPECT_TRUE(InfFile::Parse("[Empty]\n").Lines("Empty").empty());
}

TEST(InfFileTest, KeyedValues) {
  const InfFile inf = InfFile::Parse(
      "[Version]\n"
      "Signature = \"$Windows NT$\"\n"
      "Class = Net ; the class name\n"
      "CLASSGUID = {4D36E972-E325-11CE-BFC1-08002BE10318}, extra\n"
      "ClassGuid = {second}\n"
      "Provider = %Msft%\n"
      "Empty =\n"
      "[Strings]\nMsft = \"Microsoft\"\n");
  // CLASSGUID matches without case and, as the first such line, wins over ClassGuid; only its
  // first field is returned.
  EXPECT_EQ(inf.Value("version", "ClassGUID"), "{4D36E972-E325-11CE-BFC1-08002BE10318}");
  EXPECT_EQ(inf.Value("Version", "Signature"), "$Windows NT$");
  // The comment is stripped and the blanks before it trimmed.
  EXPECT_EQ(inf.Value("Version", "Class"), "Net");
  // Provider takes its value from [Strings], which comes after [Version].
  EXPECT_EQ(inf.Value("Version", "Provider"), "Microsoft");
  // "Empty =" still has one empty field, so the answer is an empty string, not nullopt.
  EXPECT_EQ(inf.Value("Version", "Empty"), "");
  EXPECT_EQ(inf.Value("Version", "DriverVer"), std::nullopt);
  // Keys are looked up only in the named section.
  EXPECT_EQ(inf.Value("Strings", "Class"), std::nullopt);
  EXPECT_EQ(inf.Value("NoSuch", "Class"), std::nullopt);
  // A field is not a key.
  EXPECT_EQ(InfFile::Parse("[S]\nbare, field\n").Value("S", "bare"), std::nullopt);
}

TEST(InfFileTest, FilesThatCannotBeRead) {
  testing::TempMachine machine;
  EXPECT_FALSE(InfFile::Load(machine.Root() / "missing.inf").has_value());
  EXPECT_EQ(ReadInfComponentId(machine.Root() / "missing.inf"), "");
  EXPECT_FALSE(InfFile::Load(machine.Root()).has_value());  // a folder
  const auto fifo = machine.Root() / "pipe.inf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(InfFile::Load(fifo).has_value());  // and no wait for a writer

  const auto big = machine.Root() / "big.inf";
  std::string text = "[Manufacturer]\nM=Models\n[Models]\nD=I,big_id\n";
  // The valid INF text plus kMaxInfFileSize bytes is over the limit, so the whole file is refused.
  ASSERT_TRUE(WriteFileWhole(big, text + std::string(kMaxInfFileSize, ';')));
  EXPECT_EQ(ReadInfComponentId(big), "");
  // Rewriting just the INF text shows the size, not the content, caused the empty id.
  ASSERT_TRUE(WriteFileWhole(big, text));
  EXPECT_EQ(ReadInfComponentId(big), "big_id");
}

}  // namespace
}  // namespace platform
