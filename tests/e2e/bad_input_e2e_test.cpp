// Bad input from people, to every command-line program as scripts/install lays them out: wrong
// and huge arguments, bytes that are not text, a machine root that is missing, a file or
// read-only, and a damaged registry.db or simulator.json. Each run is bounded by a timeout and
// must end with one printable line naming the problem and a non-zero status, and leave the
// stored state as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cli_text.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kTimedOut = 124;  // timeout(1)'s status

// Where an installed program is, below the machine root.
enum class Prog { Linkwell, Hubwell, Auth, Wlansim, Wlansimd, Wlreg, Netsh };

// The order of kNames must match the enumerators of Prog, since the enum value is used directly as
// the index.
const char* Name(Prog p) {
  static constexpr const char* kNames[] = {"linkwell", "hubwell", "Linkwell_Auth", "wlansim",
                                           "wlansimd", "wlreg",   "netsh"};
  return kNames[static_cast<int>(p)];
}

class BadInput : public InstalledScenario {
 protected:
  // Linkwell, Hubwell and the authentication service come from the InstalledScenario's own paths,
  // and netsh sits in the machine root's system folder. Every other program is looked up by its
  // Name in the bin folder of Programs().
  fs::path PathOf(Prog p) const {
    switch (p) {
      case Prog::Linkwell:
        return Linkwell();
      case Prog::Hubwell:
        return Hubwell();
      case Prog::Auth:
        return AuthService();
      case Prog::Netsh:
        return s_.Root() / "system" / "netsh";
      default:
        return Programs() / "bin" / Name(p);
    }
  }

  // Runs the installed `p` with `args` (shell words) for at most `seconds`, with
  // TARSEL_MACHINE=`machine` (the scenario's root when empty), inside `wrap` (a shell command
  // that runs "$@", e.g. to mount the root read-only first) when given.
  Result RunBounded(Prog p, const std::string& args, const std::string& machine = "",
                    int seconds = 30, const std::string& wrap = "") {
    // The file name carries the process id so that test processes running side by side do not
    // share one error file. Runs within one process may reuse it, because the 2> redirect
    // truncates it each time and it is removed after reading.
    const fs::path errFile =
        fs::temp_directory_path() / ("bad-input-err-" + std::to_string(getpid()));
    // With -k 5, a program that ignores timeout's TERM is killed five seconds later. No case can
    // hang the suite; a run cut off this way ends with kTimedOut, which ExpectOneLine rejects.
    const std::string command = "timeout -k 5 " + std::to_string(seconds) + " " +
                                ShellQuote(PathOf(p).string()) + " " + args;
    // The assignment prefixes the whole line, so with a wrap it reaches the wrapping command and,
    // through it, the program. An example line: TARSEL_MACHINE='root' unshare -m sh -c '…' 'root'
    // timeout -k 5 30 'prog' args 2>'err' </dev/null.
    std::string line =
        "TARSEL_MACHINE=" + ShellQuote(machine.empty() ? s_.Root().string() : machine) + " ";
    line += wrap.empty() ? command : wrap + " " + command;
    // Standard output is captured by RunCommand and standard error goes to the file. Standard
    // input is /dev/null, so a program that tries to read input gets end of file instead of
    // waiting until the timeout.
    line += " 2>" + ShellQuote(errFile.string()) + " </dev/null";
    Result r;
    r.status = platform::testing::RunCommand(line, &r.out);
    r.err = ReadFile(errFile);
    std::error_code ec;
    fs::remove(errFile, ec);
    return r;
  }

  // The registry as text and the stored machine, to compare before and after.
  std::string Stored() {
    // Fails the test, not just the comparison, when the export itself does not work. The separator
    // line keeps registry text from running into the JSON.
    Result exported = RunBounded(Prog::Wlreg, "export");
    EXPECT_EQ(exported.status, 0) << exported.err;
    return exported.out + "\n--- simulator.json\n" + ReadFile(s_.Root() / "simulator.json");
  }

  // The exit status is not checked, because there may be no daemon to stop. Callers use this so
  // that no daemon started by a previous run is still running when files are inspected or the next
  // case starts.
  void StopDaemon() { RunBounded(Prog::Wlansim, "shutdown"); }
};

// The one line a refusal must be: where it goes (netsh answers on standard output, as netsh
// does), exactly one line, printable, the expected words, no sanitizer report.
void ExpectOneLine(Prog p, const Result& r, const std::string& says, const std::string& what) {
  // Every program except netsh must refuse on standard error; netsh must refuse on standard
  // output.
  const std::string& text = p == Prog::Netsh ? r.out : r.err;
  EXPECT_NE(r.status, kTimedOut) << what << ": hung";
  // Exactly one newline is required. Together with the next check, the message must be a single
  // line that ends in that newline, and empty output fails here with a count of 0.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << what << ": " << text;
  EXPECT_TRUE(text.empty() || text.back() == '\n') << what;
  const std::string body = text.empty() ? "" : text.substr(0, text.size() - 1);
  // Bytes below 0x20 and DEL are banned from the line. A program therefore has to spell an escape
  // byte out, as the cases expect with \x1B.
  EXPECT_TRUE(
      std::none_of(body.begin(), body.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
      << what << ": raw control bytes in " << text;
  EXPECT_TRUE(platform::IsUtf8Text(body)) << what << ": bytes that are not text in " << text;
  // The 100 KiB arguments below must be shortened in the message, which is why those cases look
  // only for "bytes)".
  EXPECT_LE(body.size(), 600u) << what << ": a line this long is no message";
  EXPECT_NE(text.find(says), std::string::npos) << what << ": " << text;
  // Sanitizer reports are searched for on standard error even for netsh, whose message is on
  // standard output.
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << ": " << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << ": " << r.err;
}

// ---- Arguments ----

TEST_F(BadInput, WrongArgumentsGetOneLineAndChangeNothing) {
  // Running boards first makes the stored machine and registry exist, so the snapshot has content
  // to compare.
  ASSERT_EQ(RunBounded(Prog::Wlansim, "boards").status, 0);  // the stored machine exists
  const std::string before = Stored();
  // Twenty nines exceed the largest 64-bit unsigned value (20 digits, starting 1844…), so a parser
  // that overflows cannot accept huge20 by wrapping around.
  const std::string huge(100 * 1024, 'x');
  const std::string huge20 = "99999999999999999999";
  // Made by the shell that runs the program (a plain sh, without $'...').
  const std::string notText = "\"$(printf '\\377\\376')\"";
  // The -- stops printf from reading the format, which begins with dashes, as an option. The
  // argument carries a raw ESC byte.
  const std::string escape = "\"$(printf -- '--a\\033[31mred')\"";
  struct Case {
    Prog program;
    std::string args;
    int status;
    std::string says;
  };
  // Status 2 marks a malformed command line. Status 1 marks a well-formed request that fails, such
  // as a command for a program that is not running, and every netsh refusal.
  const Case cases[] = {
      {Prog::Linkwell, "--bogus", 2, "linkwell: unknown argument --bogus"},
      {Prog::Linkwell, notText, 2, "unknown argument \\xFF\\xFE"},
      {Prog::Linkwell, escape, 2, "unknown argument --a\\x1B[31mred"},
      {Prog::Linkwell, huge, 2, "bytes)"},
      {Prog::Linkwell, "--command", 2, "--command takes one ID"},
      {Prog::Linkwell, "--command 2003 extra", 2, "--command takes one ID"},
      {Prog::Linkwell, "--command " + huge20, 2, "from 2000 to 3100, not " + huge20},
      {Prog::Linkwell, "--command -1", 2, "from 2000 to 3100, not -1"},
      {Prog::Linkwell, "--command ''", 2, "from 2000 to 3100, not"},
      {Prog::Linkwell, "--command " + notText, 2, "not \\xFF\\xFE"},
      {Prog::Linkwell, "--command " + huge, 2, "bytes)"},
      {Prog::Linkwell, "--command 2003", 1, "linkwell is not running on"},
      {Prog::Hubwell, "--bogus", 2, "hubwell: unknown argument --bogus"},
      {Prog::Hubwell, notText, 2, "unknown argument \\xFF\\xFE"},
      {Prog::Hubwell, "--port", 2, "--port needs a port number from 1 to 65535"},
      {Prog::Hubwell, "--port 0", 2, "from 1 to 65535, not 0"},
      {Prog::Hubwell, "--port 65536", 2, "from 1 to 65535, not 65536"},
      {Prog::Hubwell, "--port -1", 2, "from 1 to 65535, not -1"},
      {Prog::Hubwell, "--port " + huge20, 2, "not " + huge20},
      {Prog::Hubwell, "--port " + notText, 2, "not \\xFF\\xFE"},
      {Prog::Hubwell, "--port " + huge, 2, "bytes)"},
      {Prog::Hubwell, "--command 1", 2, "from 3000 to 3025, not 1"},
      {Prog::Hubwell, "--command " + huge20, 2, "not " + huge20},
      {Prog::Hubwell, "--command 3001", 1, "hubwell is not running on"},
      {Prog::Auth, "--bogus", 2, "Linkwell_Auth: unknown argument --bogus"},
      {Prog::Auth, "--machine", 2, "--machine needs a folder"},
      {Prog::Auth, notText, 2, "unknown argument \\xFF\\xFE"},
      {Prog::Wlansimd, "--bogus", 2, "wlansimd: unknown argument --bogus"},
      {Prog::Wlansimd, "--idle " + huge20, 2, "--idle must be 0 to 2592000 seconds"},
      {Prog::Wlansimd, "--idle " + notText, 2, "not \\xFF\\xFE"},
      {Prog::Wlansimd, huge, 2, "bytes)"},
      {Prog::Wlansim, "", 2, "missing command"},
      {Prog::Wlansim, notText, 2, "unknown command \\xFF\\xFE"},
      {Prog::Wlansim, "plug " + huge20, 2, "PRODUCT must be 0 to 5 or wired"},
      {Prog::Wlansim, "unplug -1", 2, "board number must be 0 to 9999"},
      {Prog::Wlansim, "state " + huge20, 2, "board number must be 0 to 9999"},
      {Prog::Wlansim, "net rssi Home " + huge20, 2, "DBM from -120 to 0"},
      {Prog::Wlansim, "net add " + notText, 2, "is not UTF-8 text"},
      {Prog::Wlansim, "fail OID_802_11_SSID " + huge20, 2, "COUNT"},
      {Prog::Wlansim, "net remove " + escape + " extra", 2, "wlansim:"},
      {Prog::Wlreg, "", 2, "no command given"},
      {Prog::Wlreg, "--bogus export", 2, "unknown option '--bogus'"},
      {Prog::Wlreg, notText, 2, "unknown command '\\xFF\\xFE'"},
      {Prog::Wlreg, "query", 2, "query takes a key"},
      {Prog::Wlreg, "query " + notText, 2, "unknown root in '\\xFF\\xFE'"},
      {Prog::Wlreg, "query 'HKLM\\'" + notText, 1, "key HKLM\\\\xFF\\xFE not found"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_DWORD " + huge20, 2, "REG_DWORD takes one number"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_DWORD -1", 2, "REG_DWORD takes one number"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_BINARY zz", 2, "REG_BINARY takes one run of hex"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_BOGUS x", 2, "unknown type 'REG_BOGUS'"},
      {Prog::Wlreg, "set 'HKLM\\" + huge + "' v REG_SZ x", 2, "invalid name in key"},
      {Prog::Wlreg, "set 'HKLM\\A' " + huge + " REG_SZ x", 2, "value name too long"},
      {Prog::Wlreg, "delete HKLM", 2, "refusing to delete the root key"},
      {Prog::Netsh, "", 1, "The syntax is not valid"},
      {Prog::Netsh, "interface ip set address", 1, "The syntax is not valid"},
      {Prog::Netsh, "interface ip set address " + notText + " dhcp", 1,
       "The connection name is not valid text."},
      {Prog::Netsh, "interface ip set address X static " + notText + " 255.0.0.0", 1,
       "'\\xFF\\xFE' is not a valid IP address"},
      {Prog::Netsh, "interface ip set address X static 1.2.3.4 255.0.0.0 1.2.3.1 " + huge20, 1,
       "is not a valid gateway metric"},
      {Prog::Netsh, "interface ip set address X static " + huge + " 255.0.0.0", 1, "bytes)"},
  };
  for (const Case& c : cases) {
    // Arguments are cut to 80 characters in the label, so the 100 KiB cases do not flood the
    // failure output.
    const std::string what = std::string(Name(c.program)) + " " + c.args.substr(0, 80);
    Result r = RunBounded(c.program, c.args);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    ExpectOneLine(c.program, r, c.says, what);
  }
  // Taken together, none of the refused cases above changed the registry or simulator.json.
  EXPECT_EQ(Stored(), before);
}

// ---- The machine root ----

TEST_F(BadInput, AMissingMachineRootIsSaidAndNotMade) {
  // absent must stay missing, and a-file is a regular file standing where a folder is expected.
  const std::string absent = (s_.Root() / "absent").string();
  const std::string file = (s_.Root() / "a-file").string();
  std::ofstream(file) << "not a folder\n";
  struct Case {
    Prog program;
    std::string args;
  };
  const Case cases[] = {
      {Prog::Linkwell, ""},
      {Prog::Linkwell, "--command 2003"},
      {Prog::Hubwell, ""},
      {Prog::Hubwell, "--command 3001"},
      {Prog::Auth, ""},
      {Prog::Wlansimd, "--idle 1"},
      {Prog::Wlansim, "boards"},
      {Prog::Wlansim, "wzc"},
      {Prog::Wlreg, "export"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_SZ x"},
      {Prog::Netsh, "interface ip set address X dhcp"},
  };
  // Each bad root has its own expected wording. When the root comes from the environment,
  // ExpectOneLine also wants the suffix " ($TARSEL_MACHINE)".
  for (const auto& [root, says] :
       {std::pair{absent, "machine root " + absent + ": No such file or directory"},
        std::pair{file, "machine root " + file + " is not a folder"}}) {
    for (const Case& c : cases) {
      const std::string what = std::string(Name(c.program)) + " " + c.args + " on " + root;
      Result r = RunBounded(c.program, c.args, root);
      EXPECT_NE(r.status, 0) << what;
      ExpectOneLine(c.program, r, says + " ($TARSEL_MACHINE)", what);
    }
    // The same through --machine.
    for (Prog p : {Prog::Wlansim, Prog::Wlreg, Prog::Wlansimd, Prog::Auth}) {
      const std::string args = "--machine " + ShellQuote(root) +
                               (p == Prog::Wlansim ? " boards"
                                : p == Prog::Wlreg ? " export"
                                                   : "");
      Result r = RunBounded(p, args);
      EXPECT_EQ(r.status, 2) << Name(p);
      ExpectOneLine(p, r, says, std::string(Name(p)) + " " + args);
    }
  }
  // No program created the missing folder, and none wrote to the file standing in for the root.
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_EQ(ReadFile(file), "not a folder\n");
}

// A root the programs cannot write: a read-only bind mount of it in a mount namespace of the
// run's own (tests run as root, whom permission bits do not stop).
TEST_F(BadInput, AReadOnlyMachineRootIsRefusedWithItsReason) {
  // The stored machine is made, then its daemon is stopped, so the cases below start with no
  // daemon running.
  ASSERT_EQ(RunBounded(Prog::Wlansim, "boards").status, 0);
  StopDaemon();
  const std::string root = ShellQuote(s_.Root().string());
  // unshare -m gives a private mount namespace in which the root is bound onto itself and
  // remounted read-only. Inside sh -c, $0 is the quoted root after the script and "$@" is the
  // timeout command. Outside the namespace the root stays writable, which lets Stored() still run.
  const std::string wrap =
      "unshare -m sh -c 'mount --bind \"$0\" \"$0\" && mount -o "
      "remount,ro,bind \"$0\" \"$0\" && exec \"$@\"' " +
      root;
  {
    std::string out;
    // The probe write must fail with "Read-only file system". If it succeeds or fails for any
    // other reason, read-only mounts cannot be made here and the test is skipped.
    if (platform::testing::RunCommand(wrap + " touch " + root + "/probe 2>&1", &out) == 0 ||
        out.find("Read-only file system") == std::string::npos) {
      GTEST_SKIP() << "no read-only mount here (unshare -m and mount as root): " << out;
    }
  }
  const std::string before = Stored();
  struct Case {
    Prog program;
    std::string args;
    std::string says;
  };
  const std::string store = (s_.Root() / "registry.db").string();
  // The netsh case expects an empty string, so any single printable line passes.
  const Case cases[] = {
      {Prog::Wlreg, "set 'HKLM\\A' v REG_SZ x", store},
      {Prog::Wlreg, "export", store},
      {Prog::Linkwell, "", "linkwell: cannot use the registry store: " + store},
      {Prog::Hubwell, "", "hubwell: cannot use the registry store: " + store},
      {Prog::Wlansimd, "--idle 1", "wlansimd: "},
      {Prog::Wlansim, "boards", "wlansim: "},
      {Prog::Wlansim, "wzc stop", "wlansim: "},
      {Prog::Netsh, "interface ip set address X dhcp", ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(Name(c.program)) + " " + c.args + " (read-only root)";
    Result r = RunBounded(c.program, c.args, "", 30, wrap);
    EXPECT_NE(r.status, 0) << what << ": " << r.out;
    ExpectOneLine(c.program, r, c.says, what);
  }
  EXPECT_EQ(Stored(), before);
}

// ---- A damaged registry.db ----

// Writes the write-ahead log into the store file, so the file alone holds the registry (as one
// that was copied, backed up or cut short would).
void Checkpoint(const fs::path& db) {
  // The write-ahead log is folded into the main file and truncated, so later damage to registry.db
  // alone reaches every key.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
}

std::string RandomBytes(size_t n) {
  // The fixed seed makes the damaged bytes the same on every run. Each 32-bit draw is cut down to
  // its low byte by the char cast.
  std::mt19937 random(20);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

TEST_F(BadInput, ADamagedRegistryIsRefusedAndLeftAsItIs) {
  // A store with something in it: the installed programs' folders, the boards' driver keys.
  ASSERT_EQ(RunBounded(Prog::Wlansim, "boards").status, 0);
  StopDaemon();
  // Writing 200 keys of 500-byte values (about 100,000 bytes) makes the store exceed the 64 KiB
  // asserted below. Halving it and overwriting past its header then damage real data pages.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(RunBounded(Prog::Wlreg, "set 'HKCU\\Bulk\\Key" + std::to_string(i) +
                                          "' Text REG_SZ " + std::string(500, 'v'))
                  .status,
              0);
  }
  const fs::path db = s_.Root() / "registry.db";
  Checkpoint(db);
  // The good bytes are read after the checkpoint, so they are the whole registry.
  const std::string good = ReadFile(db);
  ASSERT_GT(good.size(), 64u * 1024);
  struct Damage {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const Damage damages[] = {
      {"random bytes", [&] { std::ofstream(db, std::ios::binary) << RandomBytes(good.size()); },
       "file is not a database"},
      {"cut in half",
       [&] { std::ofstream(db, std::ios::binary) << good.substr(0, good.size() / 2); },
       "malformed"},
      {"garbage after the header",
       [&] {
         // The first 100 bytes are the SQLite database header. Keeping them lets the file still
         // open as a database, so the damage is met later and reported as "malformed".
         std::ofstream(db, std::ios::binary)
             << good.substr(0, 100) + RandomBytes(good.size() - 100);
       },
       "malformed"},
      {"a folder in its place", [&] { fs::create_directory(db); }, "Is a directory"},
  };
  struct Case {
    Prog program;
    std::string args;
  };
  const Case cases[] = {
      {Prog::Wlreg, "export"},
      {Prog::Wlreg, "query 'HKCU\\Bulk'"},
      {Prog::Wlreg, "set 'HKLM\\A' v REG_SZ x"},
      {Prog::Wlreg, "delete 'HKCU\\Bulk'"},
      {Prog::Linkwell, ""},
      {Prog::Hubwell, ""},
      {Prog::Wlansimd, "--idle 1"},
      {Prog::Wlansim, "boards"},
      {Prog::Wlansim, "wzc"},
      {Prog::Netsh, "interface ip set address X dhcp"},
  };
  for (const Damage& d : damages) {
    // Any leftover -wal or -shm file is removed first, so only the damaged main file is left for
    // the programs to read.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    d.make();
    // These are the damaged bytes, which every case must leave exactly as they are; a folder is
    // compared by the "(folder)" marker instead.
    const std::string bytes = fs::is_directory(db) ? "(folder)" : ReadFile(db);
    for (const Case& c : cases) {
      const std::string what = std::string(Name(c.program)) + " " + c.args + " (" + d.name + ")";
      Result r = RunBounded(c.program, c.args);
      EXPECT_NE(r.status, 0) << what << ": " << r.out;
      ExpectOneLine(c.program, r, d.reason, what);
      // Besides the reason, the message must contain the full path of the store.
      EXPECT_NE((c.program == Prog::Netsh ? r.out : r.err).find(db.string()), std::string::npos)
          << what << " does not name the file";
      // Any daemon the case started is stopped before the file is compared, so no process is still
      // working on it.
      StopDaemon();
      EXPECT_EQ(fs::is_directory(db) ? "(folder)" : ReadFile(db), bytes) << what << " changed it";
    }
    // remove_all is used because the last damage is a folder.
    fs::remove_all(db);
  }
  // A store of no bytes is one a first start was making when it ended: nothing to keep, it is
  // made anew (two programs starting at once on a fresh machine see it so).
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
  // This makes a zero-byte store, which wlreg must rebuild and write to with status 0.
  std::ofstream(db).flush();
  Result r = RunBounded(Prog::Wlreg, "set 'HKLM\\A' v REG_SZ x");
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- A damaged simulator.json ----

TEST_F(BadInput, ADamagedStoredMachineIsRefusedAndLeftAsItIs) {
  // simulator.json is written, then the daemon is stopped, so that each damage below starts from a
  // stored file and no daemon running.
  ASSERT_EQ(RunBounded(Prog::Wlansim, "boards").status, 0);
  StopDaemon();
  const fs::path state = s_.Root() / "simulator.json";
  const std::string good = ReadFile(state);
  ASSERT_FALSE(good.empty());
  struct Damage {
    const char* name;
    std::string text;  // empty: a folder
    std::string reason;
  };
  const Damage damages[] = {
      {"garbage", "garbage\x01\xff", "not a JSON object"},
      {"cut short", good.substr(0, good.size() / 2), "not a JSON object"},
      {"an array", "[]", "not a JSON object"},
      {"boards not a list", R"({"boards": "x"})", "\"boards\" missing"},
      {"board number a word", R"({"boards": [{"number": "x"}]})", "malformed board entry"},
      {"board fields null", R"({"boards": [{"number": 1, "product": null, "mac": 5}]})",
       "malformed board entry"},
      {"environment a number", R"({"boards": [], "environment": 5})",
       "environment: not a JSON object"},
      {"network wrong types", R"({"boards": [], "network": {"addresses": 7}})",
       "malformed network state"},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), "not a JSON object"},
      {"huge", "{\"boards\": [" + std::string(20 << 20, ' ') + "]}", "larger than 16 MiB"},
      {"a folder", "", "not a file"},
  };
  for (const Damage& d : damages) {
    fs::remove_all(state);
    if (d.text.empty()) {
      fs::create_directory(state);
    } else {
      std::ofstream(state, std::ios::binary) << d.text;
    }
    // This snapshot is taken with the damaged file in place and is compared once all three
    // programs have run.
    const std::string registry = RunBounded(Prog::Wlreg, "export").out;
    for (Prog p : {Prog::Wlansim, Prog::Wlansimd, Prog::Netsh}) {
      const std::string args = p == Prog::Wlansim    ? "boards"
                               : p == Prog::Wlansimd ? "--idle 1"
                                                     : "interface ip set address X dhcp";
      const std::string what = std::string(Name(p)) + " (" + d.name + ")";
      Result r = RunBounded(p, args);
      // A damaged stored machine is a runtime failure, so status 1 is expected for all three
      // programs, netsh included.
      EXPECT_EQ(r.status, 1) << what << ": " << r.out;
      ExpectOneLine(p, r, state.string() + ": " + d.reason, what);
      EXPECT_NE((p == Prog::Netsh ? r.out : r.err).find("left as it is"), std::string::npos)
          << what;
      StopDaemon();
      if (d.text.empty()) {
        EXPECT_TRUE(fs::is_directory(state)) << what;
      } else {
        EXPECT_TRUE(ReadFile(state) == d.text) << what << " changed the file";
      }
      // The damaged file must not have been copied or moved aside to a .bad name either.
      EXPECT_FALSE(fs::exists(state.string() + ".bad")) << what;
    }
    // The registry (the boards' driver keys, the demo profiles) was not made anew either.
    EXPECT_EQ(RunBounded(Prog::Wlreg, "export").out, registry) << d.name;
  }
  // Put back, the machine serves again as it was.
  fs::remove_all(state);
  // Once the good bytes are back, boards succeeds again, which shows every refusal above came from
  // the damage alone.
  std::ofstream(state, std::ios::binary) << good;
  Result r = RunBounded(Prog::Wlansim, "boards");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace e2e
