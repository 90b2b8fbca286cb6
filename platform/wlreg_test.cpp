/*
 * Runs the wlreg command-line tool as a child process against a temporary machine root and checks
 * its exit status, stdout, stderr and the registry contents read back through the in-process Reg*
 * API. WlregTest builds each shell command line, captures stdout through RunCommand and stderr
 * through a file under the machine root, so every test can compare what the tool did with direct
 * Reg* calls on the same store. The tests cover set, query, delete, export and help. They expect
 * exit code 1 for a missing key or a store failure and 2 for bad input or a missing machine root.
 * Failed commands must leave the store and the file system unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

using platform::testing::ShellQuote;

// Returns the file's whole contents byte for byte; Wlreg uses it to pick up the captured stderr.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Exit status, stdout and stderr of one wlreg run; status stays -1 until RunCommand fills it.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class WlregTest : public ::testing::Test {
 protected:
  // Runs wlreg on this test's machine root (--machine unless told to rely on TARSEL_MACHINE),
  // after `prefix` (a command wlreg runs under).
  Outcome Wlreg(const std::vector<std::string>& args, bool withOption = true,
                const std::string& prefix = "") {
    // The prefix is joined without a space, so it must carry its own trailing space, as "unshare
    // -U " does.
    std::string line = prefix + ShellQuote((platform::testing::BinDir() / "wlreg").string());
    if (withOption) line += " --machine " + ShellQuote(machine_.Root().string());
    for (const std::string& a : args) line += " " + ShellQuote(a);
    // stderr goes to a fixed file in the machine root's temp directory; the shell's 2> truncates
    // it, so each run reads only its own messages.
    const auto errFile = machine_.Root() / "temp" / "wlreg.err";
    line += " 2>" + ShellQuote(errFile.string());
    Outcome o;
    // RunCommand puts stdout into o.out and returns the exit status.
    o.status = platform::testing::RunCommand(line, &o.out);
    o.err = ReadFile(errFile);
    return o;
  }

  // The temporary machine whose root both the tool and the in-process Reg* calls use.
  platform::testing::TempMachine machine_;
};

TEST_F(WlregTest, SetStoresTheExactBytesOfEachType) {
  struct Case {
    std::vector<std::string> args;  // after "set HKCU\Tarsel\Set v"
    uint32_t type;
    Bytes data;
  };
  // The expected bytes show the stored encoding. Strings end in one NUL and DWORDs are
  // little-endian (0xA1b2C3d4 gives d4 c3 b2 a1). Binary takes comma-separated or run-together hex
  // pairs, and a missing or empty argument gives no bytes. Type names ignore case. REG_MULTI_SZ
  // ends each string with a NUL plus one final NUL, so no strings store a single 0.
  const std::vector<Case> cases = {
      {{"REG_SZ", "hello world"},
       REG_SZ,
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0}},
      {{"REG_SZ", ""}, REG_SZ, {0}},
      {{"reg_expand_sz", "%A%"}, REG_EXPAND_SZ, {'%', 'A', '%', 0}},
      {{"REG_DWORD", "42"}, REG_DWORD, {42, 0, 0, 0}},
      {{"REG_DWORD", "0xA1b2C3d4"}, REG_DWORD, {0xd4, 0xc3, 0xb2, 0xa1}},
      {{"REG_DWORD", "4294967295"}, REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
      {{"REG_BINARY", "01,02,ab"}, REG_BINARY, {1, 2, 0xab}},
      {{"REG_BINARY", "0102AB"}, REG_BINARY, {1, 2, 0xab}},
      {{"REG_BINARY", ""}, REG_BINARY, {}},
      {{"REG_BINARY"}, REG_BINARY, {}},
      {{"REG_MULTI_SZ", "a", "bc"}, REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
      {{"REG_MULTI_SZ"}, REG_MULTI_SZ, {0}},
  };
  // Every case writes the same value v, so each set must fully replace the previous type and data.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set", "HKCU\\Tarsel\\Set", "v"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Names the case by its type and first data argument, if there is one.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Outcome o = Wlreg(args);
    ASSERT_EQ(o.status, 0) << o.err;
    std::optional<RegValue> value = RegGetValue(RegRoot::CurrentUser, "Tarsel\\Set", "v");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.data);
  }
}

TEST_F(WlregTest, QueryShowsValuesAndSubkeys) {
  // Two strings "a" and "b" in multi-string form, written through RegSetValue with explicit bytes.
  const uint8_t multi[] = {'a', 0, 'b', 0, 0};
  RegKey key;
  ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "Software\\Q", &key), RegResult::Ok);
  ASSERT_TRUE(RegPutString(RegRoot::LocalMachine, "Software\\Q", "", "default"));
  ASSERT_TRUE(RegPutString(RegRoot::LocalMachine, "Software\\Q", "Name", "some text"));
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Software\\Q", "Count", 0x0A0B0C0D));
  ASSERT_TRUE(RegPutBinary(RegRoot::LocalMachine, "Software\\Q", "Blob", {1, 0xab}));
  ASSERT_EQ(RegSetValue(key, "Multi", REG_MULTI_SZ, multi, sizeof multi), RegResult::Ok);
  RegKey sub;
  ASSERT_EQ(RegCreateKey(key, "Sub", &sub), RegResult::Ok);

  // The root is typed in lower case and comes back in full form. Values follow in the order
  // written, the empty name as (Default), and a DWORD as hex and decimal (0x0a0b0c0d is
  // 168496141). Binary is shown as spaced hex and multi-strings joined by \0. After a blank line
  // comes each subkey's full path.
  Outcome o = Wlreg({"query", "hklm\\Software\\Q"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "HKEY_LOCAL_MACHINE\\Software\\Q\n"
            "    (Default)    REG_SZ    default\n"
            "    Name    REG_SZ    some text\n"
            "    Count    REG_DWORD    0x0a0b0c0d (168496141)\n"
            "    Blob    REG_BINARY    01 ab\n"
            "    Multi    REG_MULTI_SZ    a\\0b\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Q\\Sub\n");

  // The value name matches regardless of case and is echoed as typed.
  o = Wlreg({"query", "HKEY_LOCAL_MACHINE\\Software\\Q", "count"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "HKEY_LOCAL_MACHINE\\Software\\Q\n    count    REG_DWORD    0x0a0b0c0d (168496141)\n");
  // "@" names the default value.
  o = Wlreg({"query", "HKLM\\Software\\Q", "@"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("(Default)    REG_SZ    default"), std::string::npos);
}

TEST_F(WlregTest, QueryShowsADwordOfAnotherSizeAsItsBytes) {
  RegKey key;
  ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "Software\\Odd", &key), RegResult::Ok);
  // A REG_DWORD whose data is not four bytes is shown as spaced hex bytes, like binary.
  const struct {
    Bytes data;
    const char* shown;
  } cases[] = {{{0x01, 0x02, 0x03}, "01 02 03"},
               {{0x0a, 0x0b, 0x0c, 0x0d, 0x0e}, "0a 0b 0c 0d 0e"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Each case overwrites the same value v.
    ASSERT_EQ(RegSetValue(key, "v", REG_DWORD, c.data.data(), static_cast<uint32_t>(c.data.size())),
              RegResult::Ok);
    Outcome o = Wlreg({"query", "HKLM\\Software\\Odd", "v"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "HKEY_LOCAL_MACHINE\\Software\\Odd\n    v    REG_DWORD    " +
                         std::string(c.shown) + "\n");
  }
}

TEST_F(WlregTest, MissingKeyOrValueFailsWithOneLine) {
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Here", "v", 1));
  // Covers a missing key, a missing value, and missing targets for delete and export. Each must
  // exit 1, print nothing on stdout and write exactly one stderr line starting "wlreg: ".
  const std::vector<std::vector<std::string>> cases = {
      {"query", "HKLM\\Missing"},       {"query", "HKLM\\Here", "missing"},
      {"delete", "HKLM\\Missing"},      {"delete", "HKLM\\Here", "missing"},
      {"delete", "HKLM\\Missing", "v"}, {"export", "HKLM\\Missing"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    Outcome o = Wlreg(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("wlreg: ")) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

TEST_F(WlregTest, SetQueryDeleteRoundTrip) {
  ASSERT_EQ(Wlreg({"set", "HKCU\\A\\B", "Keep", "REG_SZ", "k"}).status, 0);
  ASSERT_EQ(Wlreg({"set", "HKCU\\A\\B", "Gone", "REG_DWORD", "7"}).status, 0);
  // "@" sets the default value, which reads back under the empty name.
  ASSERT_EQ(Wlreg({"set", "HKCU\\A\\B\\C", "@", "REG_SZ", "deep"}).status, 0);
  EXPECT_EQ(RegGetString(RegRoot::CurrentUser, "A\\B\\C", ""), "deep");
  EXPECT_EQ(Wlreg({"query", "HKCU\\A\\B", "Gone"}).status, 0);

  // The value name is matched without regard to case on delete, and sibling values survive.
  ASSERT_EQ(Wlreg({"delete", "HKCU\\A\\B", "gone"}).status, 0);
  EXPECT_EQ(Wlreg({"query", "HKCU\\A\\B", "Gone"}).status, 1);
  EXPECT_EQ(RegGetString(RegRoot::CurrentUser, "A\\B", "Keep"), "k");

  // Deleting a key, also matched without case, takes its subkey C and its values with it but keeps
  // the parent A.
  ASSERT_EQ(Wlreg({"delete", "HKCU\\a\\b"}).status, 0);
  EXPECT_EQ(Wlreg({"query", "HKCU\\A\\B"}).status, 1);
  EXPECT_EQ(Wlreg({"query", "HKCU\\A"}).status, 0);
  EXPECT_FALSE(RegGetValue(RegRoot::CurrentUser, "A\\B\\C", ""));
}

TEST_F(WlregTest, ExportMatchesTheStore) {
  ASSERT_TRUE(RegPutString(RegRoot::LocalMachine, "Software\\E", "Name", "x"));
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Software\\E\\Sub", "n", 5));
  // A value under HKCU makes the whole-store export differ from the HKLM subtree's.
  ASSERT_TRUE(RegPutDword(RegRoot::CurrentUser, "U", "n", 6));
  std::string expected;
  ASSERT_EQ(RegExport(RegRoot::LocalMachine, "Software\\E", &expected), RegResult::Ok);
  // The path is typed in lower case; the export shows the stored spelling and must match RegExport
  // byte for byte.
  Outcome o = Wlreg({"export", "HKLM\\software\\e"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, expected);
  EXPECT_TRUE(o.out.starts_with("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\E]\n\"Name\"=\"x\"\n"));

  // Without a key, export covers the whole store and equals RegExportAll.
  o = Wlreg({"export"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, RegExportAll());
}

TEST_F(WlregTest, WorksOnTheClassesRoot) {
  // The fresh machine is expected to hold .css and .gif under HKCR already.
  Outcome o = Wlreg({"query", "HKCR\\.css"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "HKEY_CLASSES_ROOT\\.css\n    Content Type    REG_SZ    text/css\n");

  ASSERT_EQ(
      Wlreg({"set", "HKEY_CLASSES_ROOT\\.webp", "Content Type", "REG_SZ", "image/webp"}).status, 0);
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".webp", "Content Type"), "image/webp");
  // Export finds .WEBP as .webp, prints the stored spelling and ends with a blank line.
  o = Wlreg({"export", "HKCR\\.WEBP"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.webp]\n\"Content Type\"=\"image/webp\"\n\n");
  o = Wlreg({"export"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("\n[HKEY_CLASSES_ROOT\\.webp]\n"), std::string::npos);

  ASSERT_EQ(Wlreg({"delete", "HKCR\\.webp"}).status, 0);
  // Deleting .css's only value leaves the key, which then lists nothing under it.
  ASSERT_EQ(Wlreg({"delete", "HKCR\\.css", "Content Type"}).status, 0);
  EXPECT_EQ(Wlreg({"query", "HKCR\\.webp"}).status, 1);
  o = Wlreg({"query", "HKCR\\.css"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "HKEY_CLASSES_ROOT\\.css\n");
  // .gif stays untouched by the changes to its siblings.
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".gif", "Content Type"), "image/gif");
}

TEST_F(WlregTest, UsesTarselMachineWithoutTheOption) {
  // false: no --machine is passed, so the tool has to find the root from the environment.
  Outcome o = Wlreg({"set", "HKLM\\Env", "v", "REG_DWORD", "0x10"}, false);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Env", "v"), 16u);
  // The --machine=VALUE spelling works as an ordinary argument; 0x10 reads back as 0x00000010
  // (16).
  o = Wlreg({"--machine=" + machine_.Root().string(), "query", "HKLM\\Env", "v"}, false);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("0x00000010 (16)"), std::string::npos);
}

TEST_F(WlregTest, HelpPrintsUsage) {
  for (const char* arg : {"--help", "help", "-h"}) {
    Outcome o = Wlreg({arg});
    EXPECT_EQ(o.status, 0) << arg;
    EXPECT_TRUE(o.out.starts_with("usage: wlreg")) << arg;
    EXPECT_EQ(o.err, "") << arg;
  }
}

TEST_F(WlregTest, BadInputExitsTwoAndWritesNothing) {
  ASSERT_TRUE(RegPutString(RegRoot::LocalMachine, "Software\\A", "v", "old"));
  ASSERT_TRUE(RegPutDword(RegRoot::CurrentUser, "Software\\A", "n", 1));
  // A snapshot of the whole store; every case must leave the export identical, proving a rejected
  // command writes nothing.
  const std::string before = RegExportAll();
  // Covers a missing or unknown command or option, --machine without a value, and a missing or
  // unknown root (HKXX, none, or HKU for set). Also extra arguments and unknown types. DWORDs past
  // 32 bits, negative, with trailing junk or a leading space are refused. So are binary with bad
  // digits, an odd digit count, empty fields or single-digit bytes, and an empty string in
  // REG_MULTI_SZ. Rounding it out: a 16384-character value name, a 256-character key part, and
  // deleting a bare root or an empty path part.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--bogus", "query", "HKLM\\Software\\A"},
      {"--machine"},
      {"--machine="},
      {"query"},
      {"query", "HKXX\\Software\\A"},
      {"query", "Software\\A"},
      {"query", "HKLM\\Software\\A", "v", "extra"},
      {"set", "HKLM\\Software\\A", "v"},
      {"set", "HKLM\\Software\\A", "v", "REG_FOO", "x"},
      {"set", "HKU\\Software\\A", "v", "REG_SZ", "x"},
      {"set", "HKLM\\Software\\A", "v", "REG_SZ"},
      {"set", "HKLM\\Software\\A", "v", "REG_SZ", "a", "b"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "1", "2"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "0x100000000"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "4294967296"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "-1"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "12abc"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", "0x"},
      {"set", "HKLM\\Software\\A", "v", "REG_DWORD", " 1"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "0g"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "012"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "01,,02"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "01,02,"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "1,2"},
      {"set", "HKLM\\Software\\A", "v", "REG_BINARY", "01", "02"},
      {"set", "HKLM\\Software\\A", "v", "REG_MULTI_SZ", "a", ""},
      {"set", "HKLM\\Software\\A", std::string(16384, 'n'), "REG_SZ", "x"},
      {"set", "HKLM\\Software\\A\\" + std::string(256, 'k'), "v", "REG_SZ", "x"},
      {"delete"},
      {"delete", "HKLM"},
      {"delete", "HKCU\\\\"},
      {"delete", "hkcr"},
      {"delete", "HKLM\\Software\\A", "v", "extra"},
      {"export", "HKLM\\Software\\A", "extra"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // Each argument is cut to 40 characters so the long-name cases keep the trace readable.
    for (const std::string& a : args) shown += (shown.empty() ? "" : " ") + a.substr(0, 40);
    SCOPED_TRACE(shown);
    Outcome o = Wlreg(args);
    // Bad input exits 2, apart from the 1 of a missing key or store failure.
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.starts_with("wlreg: ")) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(RegExportAll(), before);
  }
}

// Root passes every permission check; in a user namespace of its own it keeps only what a file's
// owner may do. Empty when permissions cannot bind here.
std::optional<std::string> AsFileOwner() {
  // A non-root user is already bound by the permission bits, so no prefix is needed.
  if (geteuid() != 0) return "";
  // Probes whether a new user namespace can be made by running true in one; the returned prefix
  // then runs wlreg the same way.
  if (platform::testing::RunCommand("unshare -U true 2>/dev/null") == 0) return "unshare -U ";
  return std::nullopt;
}

TEST_F(WlregTest, StoreFailuresNameTheFileAndTheReason) {
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Software\\A", "v", 1));
  // The store file under the machine root that both cases break.
  const std::filesystem::path store = machine_.Root() / "registry.db";
  using Commands = std::vector<std::vector<std::string>>;
  // Only writes are checked against the read-only store; the garbage store is checked with reads
  // and exports as well.
  const Commands writes = {
      {"set", "HKLM\\Software\\A", "w", "REG_DWORD", "2"},
      {"delete", "HKLM\\Software\\A", "v"},
      {"delete", "HKLM\\Software\\A"},
  };
  Commands all = writes;
  all.insert(all.end(), {{"query", "HKLM\\Software\\A"},
                         {"query", "HKLM\\Software\\A", "v"},
                         {"export", "HKLM\\Software"},
                         {"export"}});
  struct Case {
    const char* name;
    std::function<bool()> breakStore;  // false: cannot be done here
    const char* reason;
    std::string prefix;
    // A reference to writes or all, both of which outlive the cases array.
    const Commands& commands;
  };
  // Computed once; nullopt makes the read-only case report it cannot be set up.
  const std::optional<std::string> asOwner = AsFileOwner();
  const Case cases[] = {
      {"read-only store", [&] { return asOwner && chmod(store.c_str(), 0444) == 0; },
       "attempt to write a readonly database", asOwner.value_or(""), writes},
      {"garbage instead of a store",
       [&] {
         // The side files beside the store go too, so only the garbage file remains where the
         // store was.
         std::filesystem::remove(store.string() + "-wal");
         std::filesystem::remove(store.string() + "-shm");
         std::filesystem::remove(store);
         // 8192 copies of one byte, which wlreg must report as not a database.
         std::ofstream(store, std::ios::binary) << std::string(8192, '\x5A');
         return true;
       },
       "file is not a database", "", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that cannot be set up prints a skip line and moves on without failing the test.
    if (!c.breakStore()) {
      std::printf("skipped: %s (permissions do not bind here)\n", c.name);
      continue;
    }
    for (const auto& args : c.commands) {
      SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
      // The read-only case runs wlreg under the owner prefix so running as root does not bypass
      // the 0444 mode.
      Outcome o = Wlreg(args, true, c.prefix);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      // Each message names the store's full path and the reason, on a single line.
      EXPECT_NE(o.err.find("registry store " + store.string() + ": " + c.reason), std::string::npos)
          << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // Restores a writable mode after each case so later cases and cleanup can change the file.
    chmod(store.c_str(), 0644);
  }
}

TEST_F(WlregTest, AMachineRootThatDoesNotExistIsNotMade) {
  const auto absent = machine_.Root() / "absent";
  // Both option spellings are tried, one with a reading and one with a writing command.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--machine", absent.string(), "query", "HKLM"},
        std::vector<std::string>{"--machine=" + absent.string(), "set", "HKLM\\A", "v", "REG_DWORD",
                                 "1"}}) {
    Outcome o = Wlreg(args, false);
    EXPECT_EQ(o.status, 2);
    // The message ends with the system's text for a missing path.
    EXPECT_EQ(o.err, "wlreg: machine root " + absent.string() + ": No such file or directory\n");
  }
  // Neither command may create the root.
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(WlregTest, BadInputDoesNotCreateTheStore) {
  const auto fresh = machine_.Root() / "fresh";
  // fresh does not exist and the DWORD "x" is malformed; either way the exit is 2 and no store
  // file may appear.
  Outcome o = Wlreg({"--machine", fresh.string(), "set", "HKLM\\A", "v", "REG_DWORD", "x"});
  EXPECT_EQ(o.status, 2);
  EXPECT_FALSE(std::filesystem::exists(fresh / "registry.db"));
}

}  // namespace
}  // namespace platform
