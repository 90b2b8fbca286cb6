/*
 * Tests of the registry API in platform/registry.h, run against a temporary machine root whose
 * store is the SQLite file registry.db. The fixture's helpers create keys, set values and list
 * names, so each test can check its results directly. The tests cover exact value bytes, names
 * that ignore case, enumeration order, deletion and stale handles, REGEDIT4 export, seeding of
 * content types, upgrade of a version-1 store, error text, and atomic writes across threads,
 * forked processes and write groups. Constructing another TempMachine switches the process to a
 * different store. Tests that do so call SetMachineRoot(machine_.Root()) afterwards so later steps
 * use the fixture's store again.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes of the view and adds no terminator, so B("x") is one byte; Sz gives the stored
// form that carries the NUL.
Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// Text with its terminating NUL, as REG_SZ is normally stored.
Bytes Sz(std::string_view s) {
  // For example, Sz("x") yields {'x', 0}, two bytes.
  Bytes b = B(s);
  b.push_back(0);
  return b;
}

// Fixture whose machine_ is built anew for each test, so every registry call in a test goes to a
// fresh temporary store.
class RegistryTest : public ::testing::Test {
 protected:
  // Opens or creates `path` under `root`. EXPECT rather than ASSERT lets a failure report the path
  // while the test carries on with an unopened key.
  RegKey Create(std::string_view path, RegRoot root = RegRoot::LocalMachine) {
    RegKey key;
    EXPECT_EQ(RegCreateKey(root, path, &key), RegResult::Ok) << path;
    return key;
  }

  // The size is taken from the vector. For empty data, data() may be null with size 0, and the
  // tests expect Ok for such values.
  void Set(const RegKey& key, std::string_view name, uint32_t type, const Bytes& data) {
    EXPECT_EQ(RegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())),
              RegResult::Ok)
        << name;
  }

  // Walks indices from 0 until RegEnumKey stops answering Ok, whether with NoMoreItems or an
  // error, so a broken key yields an empty list rather than a failure.
  std::vector<std::string> Subkeys(const RegKey& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; RegEnumKey(key, i, &name) == RegResult::Ok; ++i) names.push_back(name);
    return names;
  }

  // Same walk over values; null type and data pointers ask only for the names.
  std::vector<std::string> ValueNames(const RegKey& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; RegEnumValue(key, i, &name, nullptr, nullptr) == RegResult::Ok; ++i) {
      names.push_back(name);
    }
    return names;
  }

  platform::testing::TempMachine machine_;
};

// Each case is written, then read back two ways: through RegQueryValue into a fixed buffer and
// through RegGetValue by path. Both must return the same type and bytes, including strings without
// a NUL, empty data and embedded NULs.
TEST_F(RegistryTest, ValuesKeepTheirExactBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"Sz", REG_SZ, B(std::string_view("text\0", 5))},
      {"SzWithoutNul", REG_SZ, B("no terminator")},
      {"SzEmpty", REG_SZ, {}},
      {"Expand", REG_EXPAND_SZ, B(std::string_view("%TEMP%\\x\0", 9))},
      {"Binary", REG_BINARY, {0x00, 0x01, 0xff, 0x00}},
      {"BinaryEmpty", REG_BINARY, {}},
      {"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"Multi", REG_MULTI_SZ, B(std::string_view("a\0bc\0\0", 6))},
      {"None", REG_NONE, {0x42}},
  };
  RegKey key = Create("Software\\Tarsel\\Types");
  for (const Case& c : cases) Set(key, c.name, c.type, c.data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 64 bytes is larger than every case (the longest is 13 bytes), so Ok is expected rather than
    // MoreData.
    uint8_t buf[64];
    uint32_t size = sizeof buf;
    // 99 matches no case's type, so a query that left the type unwritten would fail the check
    // below.
    uint32_t type = 99;
    ASSERT_EQ(RegQueryValue(key, c.name, &type, buf, &size), RegResult::Ok);
    EXPECT_EQ(type, c.type);
    // On Ok, size comes back as the stored length, so slicing buf by it compares exactly the
    // stored bytes.
    EXPECT_EQ(Bytes(buf, buf + size), c.data);
    std::optional<RegValue> whole =
        RegGetValue(RegRoot::LocalMachine, "Software\\Tarsel\\Types", c.name);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->type, c.type);
    EXPECT_EQ(whole->data, c.data);
  }
}

TEST_F(RegistryTest, SmallBufferGivesMoreDataWithSizeAndCopiesNothing) {
  RegKey key = Create("Software\\Tarsel");
  Set(key, "Name", REG_SZ, B(std::string_view("hello\0", 6)));
  uint8_t buf[8];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  // A size of 5 against the 6-byte value ("hello" plus its NUL) must give MoreData, set size to
  // the needed 6 and still report the type. All 8 buffer bytes must stay at the 0xEE fill.
  uint32_t size = 5;
  uint32_t type = 0;
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buf, &size), RegResult::MoreData);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);
  for (uint8_t b : buf) EXPECT_EQ(b, 0xEE);

  // With exactly 6 bytes the copy succeeds and a null type pointer is accepted. buf[6] staying
  // 0xEE shows that nothing past the value was written.
  size = 6;
  EXPECT_EQ(RegQueryValue(key, "Name", nullptr, buf, &size), RegResult::Ok);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(Bytes(buf, buf + 6), B(std::string_view("hello\0", 6)));
  EXPECT_EQ(buf[6], 0xEE);
}

TEST_F(RegistryTest, NullBufferAsksTheSize) {
  RegKey key = Create("Software\\Tarsel");
  Set(key, "Blob", REG_BINARY, Bytes(300, 7));
  // The size of 1 is ignored when the buffer is null: the call returns Ok and writes the full
  // length, 300.
  uint32_t size = 1;
  uint32_t type = 0;
  EXPECT_EQ(RegQueryValue(key, "Blob", &type, nullptr, &size), RegResult::Ok);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(type, REG_BINARY);
  // With every pointer null the call only checks that the value exists; a missing value still
  // gives NotFound.
  EXPECT_EQ(RegQueryValue(key, "Blob", nullptr, nullptr, nullptr), RegResult::Ok);
  EXPECT_EQ(RegQueryValue(key, "Missing", nullptr, nullptr, &size), RegResult::NotFound);
}

// Lookups ignore case, but RegKeyName returns the spelling used at first creation. Writing "sPEED"
// after "Speed" overwrites the same value, so reads give 2 and enumeration keeps the first
// spelling.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheCaseTheyWereCreatedWith) {
  RegKey key = Create("Software\\Tarsel\\MyKey");
  RegKey same;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\tarsel\\mykey", &same), RegResult::Ok);
  EXPECT_EQ(same.Id(), key.Id());
  // created starts true, so EXPECT_FALSE proves that RegCreateKey wrote false for a key that
  // already existed.
  bool created = true;
  RegKey again;
  ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "software\\TARSEL\\MYKEY", &again, &created),
            RegResult::Ok);
  EXPECT_FALSE(created);
  std::string name;
  ASSERT_EQ(RegKeyName(again, &name), RegResult::Ok);
  EXPECT_EQ(name, "MyKey");

  Set(key, "Speed", REG_DWORD, {1, 0, 0, 0});
  Set(key, "sPEED", REG_DWORD, {2, 0, 0, 0});
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "software\\tarsel\\mykey", "SPEED"), 2u);
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Speed"});
}

TEST_F(RegistryTest, EmptyPathSegmentsAreIgnored) {
  // Leading, trailing and doubled backslashes make empty segments, which are skipped, so this
  // names the same key as "A\\B".
  RegKey key = Create("\\A\\\\B\\");
  RegKey same;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "A\\B", &same), RegResult::Ok);
  EXPECT_EQ(same.Id(), key.Id());
}

TEST_F(RegistryTest, CreateAndOpenKeys) {
  RegKey key;
  // A failed open leaves the output handle closed.
  EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software\\New", &key), RegResult::NotFound);
  EXPECT_FALSE(key.IsOpen());
  bool created = false;
  ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "Software\\New", &key, &created), RegResult::Ok);
  EXPECT_TRUE(created);
  EXPECT_TRUE(key.IsOpen());

  RegKey child;
  // The relative path resolves below the open key and also makes the middle key Child; created
  // reports true because Grand is new.
  ASSERT_EQ(RegCreateKey(key, "Child\\Grand", &child, &created), RegResult::Ok);
  EXPECT_TRUE(created);
  RegKey viaRoot;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software\\New\\Child\\Grand", &viaRoot),
            RegResult::Ok);
  EXPECT_EQ(viaRoot.Id(), child.Id());
  RegKey viaParent;
  ASSERT_EQ(RegOpenKey(key, "child\\grand", &viaParent), RegResult::Ok);
  EXPECT_EQ(viaParent.Id(), child.Id());
  RegKey reopened;
  // An empty relative path opens the same key again, giving a second handle with the same id.
  ASSERT_EQ(RegOpenKey(key, "", &reopened), RegResult::Ok);
  EXPECT_EQ(reopened.Id(), key.Id());
  // A missing last segment gives NotFound even though the segments before it exist.
  EXPECT_EQ(RegOpenKey(key, "Child\\Missing", &viaParent), RegResult::NotFound);

  // The output may be the parent handle itself.
  ASSERT_EQ(RegCreateKey(key, "Child", &key), RegResult::Ok);
  // key now holds Child, so writing the output into the parent handle did not disturb the lookup
  // that started from it.
  std::string name;
  ASSERT_EQ(RegKeyName(key, &name), RegResult::Ok);
  EXPECT_EQ(name, "Child");
}

// Move construction and move assignment carry the id across and leave the source closed. After
// Close, calls are refused with InvalidArgument rather than KeyDeleted.
TEST_F(RegistryTest, HandlesMoveAndClose) {
  RegKey key = Create("A");
  const int64_t id = key.Id();
  RegKey moved(std::move(key));
  EXPECT_FALSE(key.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_EQ(moved.Id(), id);
  RegKey assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Id(), id);
  assigned.Close();
  EXPECT_EQ(RegSetValue(assigned, "x", REG_BINARY, nullptr, 0), RegResult::InvalidArgument);
}

// Every call runs while the array is built, before any check, and each must be refused with
// InvalidArgument. The last two checks confirm that none of them left a value or subkey behind.
TEST_F(RegistryTest, InvalidArgumentsAreRefused) {
  RegKey key = Create("A");
  RegKey closed;
  const uint8_t byte = 1;
  uint8_t buf[4];
  RegKey out;
  // Per the cases below, a 256-character key segment and a 16384-character value name are both
  // refused.
  const std::string longKeyName(256, 'k');
  const std::string longValueName(16384, 'v');
  struct Case {
    const char* what;
    RegResult result;
  };
  const Case cases[] = {
      {"closed handle", RegSetValue(closed, "x", REG_BINARY, &byte, 1)},
      {"unknown type", RegSetValue(key, "x", 12, &byte, 1)},
      {"null data with a size", RegSetValue(key, "x", REG_BINARY, nullptr, 1)},
      {"value name too long", RegSetValue(key, longValueName, REG_BINARY, &byte, 1)},
      {"value name with NUL", RegSetValue(key, std::string_view("a\0b", 3), REG_BINARY, &byte, 1)},
      {"buffer without size", RegQueryValue(key, "x", nullptr, buf, nullptr)},
      {"key name too long", RegCreateKey(RegRoot::LocalMachine, "A\\" + longKeyName, &out)},
      {"no output", RegCreateKey(RegRoot::LocalMachine, "A", nullptr)},
      {"unknown root", RegOpenKey(static_cast<RegRoot>(7), "A", &out)},
      {"enumerate closed", RegEnumKey(closed, 0, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, RegResult::InvalidArgument) << c.what;
  // No root can be deleted through itself with an empty subkey path, whichever root it is.
  for (RegRoot which : {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot}) {
    RegKey root;
    ASSERT_EQ(RegOpenKey(which, "", &root), RegResult::Ok);
    EXPECT_EQ(RegDeleteKey(root, ""), RegResult::InvalidArgument) << RegRootName(which);
  }
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{});
  EXPECT_EQ(Subkeys(key), std::vector<std::string>{});
}

TEST_F(RegistryTest, DeleteKeyRefusesAKeyWithSubkeys) {
  RegKey parent = Create("Software\\Parent");
  Create("Software\\Parent\\Child");
  Set(parent, "v", REG_DWORD, {1, 0, 0, 0});
  RegKey software = Create("Software");
  // Parent still has a subkey, so the delete is refused with HasSubkeys and Parent's value v
  // survives.
  EXPECT_EQ(RegDeleteKey(software, "Parent"), RegResult::HasSubkeys);
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Software\\Parent", "v"), 1u);

  // Delete paths are relative to the handle and ignore case; deleting the same key a second time
  // gives NotFound.
  EXPECT_EQ(RegDeleteKey(software, "PARENT\\child"), RegResult::Ok);
  EXPECT_EQ(RegDeleteKey(software, "Parent\\Child"), RegResult::NotFound);
  EXPECT_EQ(RegDeleteKey(software, "Parent"), RegResult::Ok);
  RegKey gone;
  EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software\\Parent", &gone), RegResult::NotFound);

  // A key made again under the same name starts empty.
  RegKey again = Create("Software\\Parent");
  EXPECT_EQ(ValueNames(again), std::vector<std::string>{});
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  RegKey top = Create("T");
  for (const char* path : {"T\\A\\X", "T\\A\\Y\\Z", "T\\B"}) {
    // Create returns a temporary handle, which Set uses before it is destroyed at the end of the
    // statement.
    Set(Create(path), "v", REG_SZ, B("x"));
  }
  Set(top, "own", REG_SZ, B("x"));
  Set(Create("Other"), "keep", REG_SZ, B("x"));

  // "a" matches A regardless of case. A is removed with X, Y and Z and their values, while B, T's
  // own value and the separate Other key stay.
  EXPECT_EQ(RegDeleteTree(top, "a"), RegResult::Ok);
  EXPECT_EQ(Subkeys(top), std::vector<std::string>{"B"});
  // The second call finds nothing, so it reports NotFound instead of Ok.
  EXPECT_EQ(RegDeleteTree(top, "A"), RegResult::NotFound);
  EXPECT_FALSE(RegGetValue(RegRoot::LocalMachine, "T\\A\\Y\\Z", "v"));

  // An empty subkey clears the key itself but keeps it.
  EXPECT_EQ(RegDeleteTree(top, ""), RegResult::Ok);
  // With an empty subkey, only the contents of top were removed: no subkeys or values remain, and
  // RegKeyName still works on the handle.
  EXPECT_EQ(Subkeys(top), std::vector<std::string>{});
  EXPECT_EQ(ValueNames(top), std::vector<std::string>{});
  std::string name;
  EXPECT_EQ(RegKeyName(top, &name), RegResult::Ok);
  EXPECT_TRUE(RegGetValue(RegRoot::LocalMachine, "Other", "keep"));
}

TEST_F(RegistryTest, DeleteTreeHandlesDeepPaths) {
  std::string path = "Deep";
  // Builds 1500 nested "k" segments below Deep, so export and tree deletion must handle a chain
  // 1501 keys deep.
  for (int i = 0; i < 1500; ++i) path += "\\k";
  RegKey leaf = Create(path);
  Set(leaf, "v", REG_SZ, Sz("x"));
  RegKey root;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "", &root), RegResult::Ok);
  std::string text;
  ASSERT_EQ(RegExport(RegRoot::LocalMachine, "Deep", &text), RegResult::Ok);
  // The leaf's REG_SZ value appears in quoted form somewhere among the 1501 key sections.
  EXPECT_NE(text.find("\"v\"=\"x\""), std::string::npos);
  EXPECT_EQ(RegDeleteTree(root, "Deep"), RegResult::Ok);
  // The leaf handle was opened before the delete and now reports KeyDeleted.
  EXPECT_EQ(RegQueryValue(leaf, "v", nullptr, nullptr, nullptr), RegResult::KeyDeleted);
}

TEST_F(RegistryTest, HandleOfADeletedKeyReportsKeyDeleted) {
  RegKey parent = Create("P");
  RegKey key = Create("P\\Doomed");
  Set(key, "v", REG_DWORD, {1, 0, 0, 0});
  ASSERT_EQ(RegDeleteTree(parent, "Doomed"), RegResult::Ok);
  // Made again under the same name: the old handle must not reach the new key.
  RegKey newer = Create("P\\Doomed");
  // The recreated key gets a new id, which keeps the old handle from reaching it.
  EXPECT_NE(newer.Id(), key.Id());

  // Every operation through the stale handle must report KeyDeleted: reads, writes, enumeration,
  // subkey creation and opening, naming and tree deletion. The new key stays empty, so none of
  // these calls reached it.
  const uint8_t byte = 1;
  std::string name;
  RegKey out;
  uint32_t size = 0;
  struct Case {
    const char* what;
    RegResult result;
  };
  const Case cases[] = {
      {"query", RegQueryValue(key, "v", nullptr, nullptr, &size)},
      {"set", RegSetValue(key, "v", REG_BINARY, &byte, 1)},
      {"delete value", RegDeleteValue(key, "v")},
      {"enum key", RegEnumKey(key, 0, &name)},
      {"enum value", RegEnumValue(key, 0, &name, nullptr, nullptr)},
      {"create subkey", RegCreateKey(key, "Sub", &out)},
      {"open subkey", RegOpenKey(key, "Sub", &out)},
      {"reopen", RegOpenKey(key, "", &out)},
      {"name", RegKeyName(key, &name)},
      {"delete tree", RegDeleteTree(key, "")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, RegResult::KeyDeleted) << c.what;
  EXPECT_EQ(ValueNames(newer), std::vector<std::string>{});
  EXPECT_EQ(Subkeys(newer), std::vector<std::string>{});
}

TEST_F(RegistryTest, SubkeysEnumerateByNameIgnoringCase) {
  RegKey key = Create("Class");
  for (const char* name : {"b", "0010", "C_x", "A", "0002", "Cx", "a1"}) {
    Create(std::string("Class\\") + name);
  }
  // Compared upper-cased as the hives do: "CX" < "C_X" because 'X' < '_'.
  EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"0002", "0010", "A", "a1", "b", "Cx", "C_x"}));
  // Index 7 is one past the last of the seven subkeys. Out-of-range indices, 0xFFFFFFFF included,
  // give NoMoreItems and leave the name untouched.
  std::string name = "unchanged";
  EXPECT_EQ(RegEnumKey(key, 7, &name), RegResult::NoMoreItems);
  EXPECT_EQ(RegEnumKey(key, 0xFFFFFFFFu, &name), RegResult::NoMoreItems);
  EXPECT_EQ(name, "unchanged");
}

TEST_F(RegistryTest, ValuesEnumerateInFirstWriteOrder) {
  RegKey key = Create("Order");
  Set(key, "z", REG_DWORD, {1, 0, 0, 0});
  Set(key, "a", REG_SZ, B("a"));
  Set(key, "", REG_SZ, B("default"));
  Set(key, "m", REG_BINARY, {9});
  Set(key, "Z", REG_BINARY, {5, 6});  // overwrite: keeps its place, takes the new type
  // The empty name, the default value, keeps the place of its first write like any other value.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "", "m"}));

  std::string name;
  uint32_t type = 0;
  Bytes data;
  // Index 0 is "z", so the overwrite through "Z" gave it REG_BINARY {5, 6}. Index 4, with four
  // values present, gives NoMoreItems.
  ASSERT_EQ(RegEnumValue(key, 0, &name, &type, &data), RegResult::Ok);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, (Bytes{5, 6}));
  EXPECT_EQ(RegEnumValue(key, 4, &name, &type, &data), RegResult::NoMoreItems);

  // Deleted and written again: it goes last.
  ASSERT_EQ(RegDeleteValue(key, "A"), RegResult::Ok);
  // Deleting "A" removed "a", so a second delete gives NotFound; the value written again then goes
  // to the end of the order.
  EXPECT_EQ(RegDeleteValue(key, "a"), RegResult::NotFound);
  Set(key, "a", REG_SZ, B("again"));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "", "m", "a"}));
}

TEST_F(RegistryTest, TheRootsAreSeparate) {
  const RegRoot roots[] = {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot};
  for (uint32_t i = 0; i < std::size(roots); ++i) {
    // Writes i + 1 at the same path in each root, then reads each one back to show that the roots
    // do not share keys.
    ASSERT_TRUE(RegPutDword(roots[i], "Software\\Same", "v", i + 1));
  }
  for (uint32_t i = 0; i < std::size(roots); ++i) {
    SCOPED_TRACE(RegRootName(roots[i]));
    EXPECT_EQ(RegGetDword(roots[i], "Software\\Same", "v"), i + 1);
    RegKey key;
    ASSERT_EQ(RegOpenKey(roots[i], "", &key), RegResult::Ok);
    std::string name;
    ASSERT_EQ(RegKeyName(key, &name), RegResult::Ok);
    EXPECT_EQ(name, RegRootName(roots[i]));
  }
  // A key made only in CurrentUser is NotFound in the other two roots.
  ASSERT_TRUE(RegPutDword(RegRoot::CurrentUser, "OnlyUser", "v", 3));
  RegKey key;
  EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "OnlyUser", &key), RegResult::NotFound);
  EXPECT_EQ(RegOpenKey(RegRoot::ClassesRoot, "OnlyUser", &key), RegResult::NotFound);
}

TEST_F(RegistryTest, ConveniencesReadAndWriteWholeValues) {
  const auto root = RegRoot::CurrentUser;
  // RegPutString stores the text plus a NUL (4 bytes for "abc"), as REG_SZ unless another type is
  // passed. RegPutDword stores the number little-endian, so 0xA1B2C3D4 becomes D4 C3 B2 A1.
  ASSERT_TRUE(RegPutString(root, "Conv", "Text", "abc"));
  ASSERT_TRUE(RegPutString(root, "Conv", "Expand", "%SystemRoot%", REG_EXPAND_SZ));
  ASSERT_TRUE(RegPutDword(root, "Conv", "Number", 0xA1B2C3D4u));
  ASSERT_TRUE(RegPutBinary(root, "Conv", "Blob", {1, 2}));
  EXPECT_EQ(RegGetValue(root, "Conv", "Text")->data, B(std::string_view("abc\0", 4)));
  EXPECT_EQ(RegGetValue(root, "Conv", "Number")->data, (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(RegGetString(root, "Conv", "Text"), "abc");
  EXPECT_EQ(RegGetString(root, "Conv", "Expand"), "%SystemRoot%");
  EXPECT_EQ(RegGetDword(root, "Conv", "Number"), 0xA1B2C3D4u);

  RegKey key = Create("Conv", root);
  // RegGetString stops at the first NUL, so "one\0two\0" reads as "one".
  Set(key, "Cut", REG_SZ, B(std::string_view("one\0two\0", 8)));
  Set(key, "Short", REG_DWORD, {1, 2});
  Set(key, "Long", REG_DWORD, {1, 2, 3, 4, 5});
  Set(key, "FourBytes", REG_BINARY, {1, 2, 3, 4});
  EXPECT_EQ(RegGetString(root, "Conv", "Cut"), "one");
  // RegGetDword needs type REG_DWORD and exactly 4 bytes, so 2 or 5 bytes, or 4 bytes of
  // REG_BINARY, give nullopt. The wrong type in either direction, a missing value and a missing
  // key also give nullopt.
  EXPECT_EQ(RegGetDword(root, "Conv", "Short"), std::nullopt);
  EXPECT_EQ(RegGetDword(root, "Conv", "Long"), std::nullopt);
  EXPECT_EQ(RegGetDword(root, "Conv", "FourBytes"), std::nullopt);
  EXPECT_EQ(RegGetString(root, "Conv", "Number"), std::nullopt);
  EXPECT_EQ(RegGetDword(root, "Conv", "Text"), std::nullopt);
  EXPECT_EQ(RegGetString(root, "Conv", "Missing"), std::nullopt);
  EXPECT_EQ(RegGetValue(root, "NoSuchKey", "Text"), std::nullopt);
}

TEST_F(RegistryTest, ParseRegPathAcceptsTheRootSpellings) {
  struct Case {
    const char* text;
    bool ok;
    RegRoot root;
    const char* path;
  };
  // A root matches in its short or long form, in any case, followed by the end of the text or a
  // backslash. The rest is kept as written, trailing backslash included. Names that only begin
  // with a root (HKCRX, HKLMX), HKU, text with no root and empty text fail.
  const Case cases[] = {
      {"HKLM\\Software\\X", true, RegRoot::LocalMachine, "Software\\X"},
      {"hkey_local_machine\\A", true, RegRoot::LocalMachine, "A"},
      {"HkCu\\A\\", true, RegRoot::CurrentUser, "A\\"},
      {"HKEY_CURRENT_USER", true, RegRoot::CurrentUser, ""},
      {"HKCU\\", true, RegRoot::CurrentUser, ""},
      {"HKCR\\.css", true, RegRoot::ClassesRoot, ".css"},
      {"hkey_Classes_Root", true, RegRoot::ClassesRoot, ""},
      {"HKCRX\\A", false, RegRoot::LocalMachine, ""},
      {"HKU\\A", false, RegRoot::LocalMachine, ""},
      {"HKLMX\\A", false, RegRoot::LocalMachine, ""},
      {"Software\\X", false, RegRoot::LocalMachine, ""},
      {"", false, RegRoot::LocalMachine, ""},
  };
  for (const Case& c : cases) {
    RegRoot root = RegRoot::LocalMachine;
    // path starts as "untouched" so the failing cases need no expected path; they skip the checks
    // after the result.
    std::string path = "untouched";
    EXPECT_EQ(ParseRegPath(c.text, &root, &path), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
  EXPECT_STREQ(RegRootName(RegRoot::LocalMachine), "HKEY_LOCAL_MACHINE");
  EXPECT_STREQ(RegRootName(RegRoot::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_STREQ(RegRootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
}

TEST_F(RegistryTest, ExportWritesRegedit4Text) {
  RegKey key = Create("Software\\Tarsel");
  Set(key, "", REG_SZ, B(std::string_view("default\0", 8)));
  Set(key, "Path", REG_SZ, Sz("C:\\Program Files\\\"Tarsel\""));
  Set(key, "Count", REG_DWORD, {0xcd, 0xab, 0x12, 0x34});
  Set(key, "Blob", REG_BINARY, {0x01, 0x02, 0xff});
  Set(key, "Expand", REG_EXPAND_SZ, B(std::string_view("%A%\0", 4)));
  Set(key, "Multi", REG_MULTI_SZ, B(std::string_view("a\0b\0\0", 5)));
  Set(Create("Software\\Tarsel\\b"), "x", REG_BINARY, {});
  Create("Software\\Tarsel\\A\\Inner");

  std::string text;
  // The export path ignores case, while headers use the stored spelling. Values appear in
  // first-write order with the default value as @. Strings escape backslash and quote. A DWORD
  // prints as eight hex digits read little-endian, so cd ab 12 34 becomes 3412abcd. Binary uses
  // hex:, expand strings hex(2) and multi strings hex(7). Subkeys follow depth-first, sorted
  // ignoring case (A before b), and every section ends with a blank line.
  ASSERT_EQ(RegExport(RegRoot::LocalMachine, "software\\tarsel", &text), RegResult::Ok);
  EXPECT_EQ(text,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tarsel]\n"
            "@=\"default\"\n"
            "\"Path\"=\"C:\\\\Program Files\\\\\\\"Tarsel\\\"\"\n"
            "\"Count\"=dword:3412abcd\n"
            "\"Blob\"=hex:01,02,ff\n"
            "\"Expand\"=hex(2):25,41,25,00\n"
            "\"Multi\"=hex(7):61,00,62,00,00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tarsel\\A]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tarsel\\A\\Inner]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tarsel\\b]\n"
            "\"x\"=hex:\n"
            "\n");
}

// Data that the quoted or dword forms cannot show exactly falls back to hex(type) with every byte:
// a REG_SZ with no NUL, an inner NUL, a newline or no data, and a DWORD of the wrong size. Type 11
// prints in hex as b. Only a lone NUL gives the empty quoted string.
TEST_F(RegistryTest, ExportKeepsEveryByteOfOddData) {
  struct Case {
    uint32_t type;
    Bytes data;
    const char* line;
  };
  const Case cases[] = {
      {REG_SZ, B("no nul"), "\"v\"=hex(1):6e,6f,20,6e,75,6c"},
      {REG_SZ, B(std::string_view("a\0b\0", 4)), "\"v\"=hex(1):61,00,62,00"},
      {REG_SZ, B(std::string_view("two\nlines\0", 10)),
       "\"v\"=hex(1):74,77,6f,0a,6c,69,6e,65,73,00"},
      {REG_SZ, {}, "\"v\"=hex(1):"},
      {REG_SZ, {0}, "\"v\"=\"\""},
      {REG_DWORD, {1, 2, 3}, "\"v\"=hex(4):01,02,03"},
      {REG_DWORD, {1, 2, 3, 4, 5}, "\"v\"=hex(4):01,02,03,04,05"},
      {REG_NONE, {0xaa}, "\"v\"=hex(0):aa"},
      {11, {1, 0, 0, 0, 0, 0, 0, 0}, "\"v\"=hex(b):01,00,00,00,00,00,00,00"},
  };
  RegKey key = Create("Odd");
  for (const Case& c : cases) {
    // Each Set overwrites the single value v, so every export holds only that case's line.
    Set(key, "v", c.type, c.data);
    std::string text;
    ASSERT_EQ(RegExport(RegRoot::LocalMachine, "Odd", &text), RegResult::Ok);
    EXPECT_EQ(text, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Odd]\n" + std::string(c.line) + "\n\n");
  }
}

TEST_F(RegistryTest, ExportOfAMissingKeyIsNotFoundAndExportAllHasEveryRoot) {
  std::string text = "untouched";
  EXPECT_EQ(RegExport(RegRoot::LocalMachine, "Missing", &text), RegResult::NotFound);
  // A failed export leaves the output string untouched.
  EXPECT_EQ(text, "untouched");
  std::string classes;
  ASSERT_EQ(RegExport(RegRoot::ClassesRoot, "", &classes), RegResult::Ok);
  // Strips the REGEDIT4 header so that the ClassesRoot text can follow the other roots in the
  // expected full export. That export has one header and lists the roots in the order
  // LocalMachine, CurrentUser, ClassesRoot.
  classes.erase(0, std::string_view("REGEDIT4\n\n").size());
  ASSERT_TRUE(classes.starts_with("[HKEY_CLASSES_ROOT]\n\n[HKEY_CLASSES_ROOT\\.css]\n"));
  EXPECT_EQ(RegExportAll(),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_CURRENT_USER]\n\n" + classes);
  ASSERT_TRUE(RegPutDword(RegRoot::CurrentUser, "U", "n", 1));
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "M", "n", 2));
  ASSERT_TRUE(RegPutDword(RegRoot::ClassesRoot, ".css", "n", 3));
  // find lands on the first newline of the blank line that ends the .css section. Inserting one
  // character later puts the new line directly after .css's seeded Content Type line, which is
  // where the value written to .css appears in export order.
  classes.insert(classes.find("\n\n[HKEY_CLASSES_ROOT\\.gif]") + 1, "\"n\"=dword:00000003\n");
  EXPECT_EQ(RegExportAll(),
            "REGEDIT4\n\n"
            "[HKEY_LOCAL_MACHINE]\n\n"
            "[HKEY_LOCAL_MACHINE\\M]\n\"n\"=dword:00000002\n\n"
            "[HKEY_CURRENT_USER]\n\n"
            "[HKEY_CURRENT_USER\\U]\n\"n\"=dword:00000001\n\n" +
                classes);
}

// A fresh store's ClassesRoot holds 15 extension keys, each with a REG_SZ Content Type, listed
// here in sorted order.
TEST_F(RegistryTest, ANewStoreHasTheContentTypesOfWindows) {
  std::string text;
  ASSERT_EQ(RegExport(RegRoot::ClassesRoot, "", &text), RegResult::Ok);
  EXPECT_EQ(text,
            "REGEDIT4\n\n"
            "[HKEY_CLASSES_ROOT]\n\n"
            "[HKEY_CLASSES_ROOT\\.css]\n\"Content Type\"=\"text/css\"\n\n"
            "[HKEY_CLASSES_ROOT\\.gif]\n\"Content Type\"=\"image/gif\"\n\n"
            "[HKEY_CLASSES_ROOT\\.htm]\n\"Content Type\"=\"text/html\"\n\n"
            "[HKEY_CLASSES_ROOT\\.html]\n\"Content Type\"=\"text/html\"\n\n"
            "[HKEY_CLASSES_ROOT\\.ico]\n\"Content Type\"=\"image/x-icon\"\n\n"
            "[HKEY_CLASSES_ROOT\\.jpeg]\n\"Content Type\"=\"image/jpeg\"\n\n"
            "[HKEY_CLASSES_ROOT\\.jpg]\n\"Content Type\"=\"image/jpeg\"\n\n"
            "[HKEY_CLASSES_ROOT\\.js]\n\"Content Type\"=\"application/x-javascript\"\n\n"
            "[HKEY_CLASSES_ROOT\\.json]\n\"Content Type\"=\"application/json\"\n\n"
            "[HKEY_CLASSES_ROOT\\.pdf]\n\"Content Type\"=\"application/pdf\"\n\n"
            "[HKEY_CLASSES_ROOT\\.png]\n\"Content Type\"=\"image/png\"\n\n"
            "[HKEY_CLASSES_ROOT\\.svg]\n\"Content Type\"=\"image/svg+xml\"\n\n"
            "[HKEY_CLASSES_ROOT\\.txt]\n\"Content Type\"=\"text/plain\"\n\n"
            "[HKEY_CLASSES_ROOT\\.xml]\n\"Content Type\"=\"text/xml\"\n\n"
            "[HKEY_CLASSES_ROOT\\.zip]\n\"Content Type\"=\"application/x-zip-compressed\"\n\n");
  // Read as the file answer reads them: by extension, any case, stored with the NUL.
  std::optional<RegValue> css = RegGetValue(RegRoot::ClassesRoot, ".CSS", "content type");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->type, REG_SZ);
  EXPECT_EQ(css->data, Sz("text/css"));
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".Jpg", "Content Type"), "image/jpeg");
  // An extension that was not seeded gives nullopt.
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".asp", "Content Type"), std::nullopt);
}

// Reopens the store of the current machine as a program started later would.
void ReopenStore(const std::filesystem::path& root) {
  // Switching to a throwaway machine and writing there forces the process off root's store.
  // Pointing back afterwards makes the next call open root's file anew.
  platform::testing::TempMachine elsewhere;
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Elsewhere", "v", 1));
  SetMachineRoot(root);
}

// The deleted .zip, the changed .css and the added .webp all survive a reopen, and .png is still
// there, so the content types are seeded when the store is made and not again on a later open.
TEST_F(RegistryTest, ContentTypesAreSeededOnceSoChangesStay) {
  RegKey classes;
  ASSERT_EQ(RegOpenKey(RegRoot::ClassesRoot, "", &classes), RegResult::Ok);
  ASSERT_EQ(RegDeleteTree(classes, ".zip"), RegResult::Ok);
  ASSERT_TRUE(RegPutString(RegRoot::ClassesRoot, ".css", "Content Type", "text/x-mine"));
  ASSERT_TRUE(RegPutString(RegRoot::ClassesRoot, ".webp", "Content Type", "image/webp"));
  ReopenStore(machine_.Root());
  RegKey zip;
  EXPECT_EQ(RegOpenKey(RegRoot::ClassesRoot, ".zip", &zip), RegResult::NotFound);
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".css", "Content Type"), "text/x-mine");
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".webp", "Content Type"), "image/webp");
  EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".png", "Content Type"), "image/png");
}

// The store as made before HKEY_CLASSES_ROOT: two roots, version 1.
constexpr char kVersion1Store[] = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE INDEX keys_order ON keys(parent, upper(name));
CREATE TABLE vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE INDEX vals_order ON vals(key, id);
INSERT INTO keys(id, parent, name)
  VALUES (1, NULL, 'HKEY_LOCAL_MACHINE'), (2, NULL, 'HKEY_CURRENT_USER');
PRAGMA user_version = 1;
)sql";

// Keys of both roots, with values at two levels.
constexpr char kVersion1Content[] = R"sql(
INSERT INTO keys(parent, name) VALUES (1, 'Software');
INSERT INTO keys(parent, name) SELECT id, 'Tarsel' FROM keys WHERE name = 'Software';
INSERT INTO keys(parent, name) VALUES (2, 'User');
INSERT INTO vals(key, name, type, data) SELECT id, 'Top', 4, x'01000000' FROM keys
  WHERE name = 'Software';
INSERT INTO vals(key, name, type, data) SELECT id, 'Inner', 1, x'696e00' FROM keys
  WHERE name = 'Tarsel';
)sql";

// Runs a script of several statements with sqlite3_exec. The ASSERT returns early from this void
// helper if the open fails; sqlite3_free does nothing on a null error.
void ExecSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

// The first column of the first row of `sql` on the store, as text ("" when there is no row).
std::string QuerySql(const std::filesystem::path& file, const char* sql) {
  // Opens read-only so the check cannot create or change the file. sqlite3_finalize and
  // sqlite3_close accept null, so they run on every path.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Each case writes a version-1 store with plain SQL in a new TempMachine, so the first registry
// call opens and upgrades it. The test expects a ClassesRoot with seeded content types, the other
// roots unchanged, user_version 2, no foreign-key violations and three top-level keys.
TEST_F(RegistryTest, AStoreOfVersion1GetsTheClassesRootOnOpen) {
  struct Case {
    const char* name;
    const char* before;  // run on the old store before its content
  };
  const Case cases[] = {
      // The new root's id belongs to HKLM\Software, which has a subkey and a value.
      {"id taken by a key", ""},
      {"id of a deleted key",
       "INSERT INTO keys(parent, name) VALUES (1, 'Gone');"
       "DELETE FROM keys WHERE name = 'Gone';"},
  };
  // In the first case Software takes id 3 right after the two roots. In the second, Gone takes 3
  // and is deleted, so AUTOINCREMENT gives Software 4 and id 3 is free but was already handed out
  // once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempMachine machine;
    const auto store = machine.Root() / "registry.db";
    // c.before runs between the schema and the content, so its insert and delete happen before
    // Software gets an id.
    ExecSql(store, std::string(kVersion1Store) + c.before + kVersion1Content);

    EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".css", "Content Type"), "text/css");
    EXPECT_EQ(RegGetString(RegRoot::ClassesRoot, ".zip", "Content Type"),
              "application/x-zip-compressed");
    RegKey root;
    ASSERT_EQ(RegOpenKey(RegRoot::ClassesRoot, "", &root), RegResult::Ok);
    std::string name;
    ASSERT_EQ(RegKeyName(root, &name), RegResult::Ok);
    EXPECT_EQ(name, "HKEY_CLASSES_ROOT");
    // The other roots keep everything, and their keys are not reachable from the new root.
    std::string text;
    ASSERT_EQ(RegExport(RegRoot::LocalMachine, "", &text), RegResult::Ok);
    EXPECT_EQ(text,
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software]\n\"Top\"=dword:00000001\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Tarsel]\n\"Inner\"=\"in\"\n\n");
    ASSERT_EQ(RegExport(RegRoot::CurrentUser, "", &text), RegResult::Ok);
    EXPECT_EQ(text, "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\User]\n\n");
    RegKey key;
    EXPECT_EQ(RegOpenKey(RegRoot::ClassesRoot, "Tarsel", &key), RegResult::NotFound);
    // A key made now gets an id of its own.
    RegKey software;
    RegKey fresh;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software\\Tarsel", &software), RegResult::Ok);
    ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "Fresh", &fresh), RegResult::Ok);
    // A key made after the upgrade gets an id above the existing key under Software.
    EXPECT_GT(fresh.Id(), software.Id());
    ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Fresh", "v", 5));
    EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Software", "Top"), 1u);

    EXPECT_EQ(QuerySql(store, "PRAGMA user_version"), "2");
    EXPECT_EQ(QuerySql(store, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
    // Exactly three top-level keys: the two old roots and the new ClassesRoot.
    EXPECT_EQ(QuerySql(store, "SELECT count(*) FROM keys WHERE parent IS NULL"), "3");
  }
  // The loop's TempMachines switched the store; this points the process back at the fixture's
  // store.
  SetMachineRoot(machine_.Root());
}

// The key that gave up its id takes one past every id handed out so far: deleted, that id never
// comes back, so a handle still open on it reports KeyDeleted.
TEST_F(RegistryTest, AKeyMovedForTheClassesRootKeepsItsIdRetired) {
  {
    platform::testing::TempMachine machine;
    ExecSql(machine.Root() / "registry.db", std::string(kVersion1Store) + kVersion1Content);
    RegKey moved;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software", &moved), RegResult::Ok);
    // Software had id 3 in the version-1 store, so an id above 3 shows it was given a new one.
    EXPECT_GT(moved.Id(), 3);
    RegKey hklm;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "", &hklm), RegResult::Ok);
    ASSERT_EQ(RegDeleteTree(hklm, "Software"), RegResult::Ok);
    RegKey again;
    ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "Software", &again), RegResult::Ok);
    // The recreated Software gets an id above the moved one, and the moved handle reports
    // KeyDeleted instead of reaching the new key.
    EXPECT_GT(again.Id(), moved.Id());
    std::string name;
    EXPECT_EQ(RegKeyName(moved, &name), RegResult::KeyDeleted);
  }
  // Points back at the fixture's store after the inner TempMachine switched it.
  SetMachineRoot(machine_.Root());
}

// The first open of a store switches it to WAL, makes the tables and seeds the content types;
// programs started together do that at the same moment, and every one must get a usable store.
TEST_F(RegistryTest, ProcessesOpeningAFreshStoreAtOnceSeedItOnce) {
  constexpr int kProcesses = 3;
  // Each child blocks reading the gate until EOF, which comes only when every write end is closed.
  // The children close their inherited write end first, and the parent closes its own to release
  // all of them at once.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      // Each child's first registry call opens the fresh store; it reads a seeded value and writes
      // a value named by its index.
      const bool ok = RegGetString(RegRoot::ClassesRoot, ".htm", "Content Type") == "text/html" &&
                      RegPutDword(RegRoot::LocalMachine, "Opened", std::to_string(p), 1);
      // The child reports on stderr because _exit skips gtest's reporting; only the exit status
      // reaches the parent.
      if (!ok) std::fprintf(stderr, "process %d: %s\n", p, RegLastStoreError().c_str());
      _exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKey opened;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Opened", &opened), RegResult::Ok);
  EXPECT_EQ(ValueNames(opened).size(), size_t{kProcesses});
  RegKey classes;
  ASSERT_EQ(RegOpenKey(RegRoot::ClassesRoot, "", &classes), RegResult::Ok);
  // 15 seeded keys and 15 + kProcesses values in total show the content types were seeded once,
  // not once per process.
  EXPECT_EQ(Subkeys(classes).size(), 15u);
  const auto store = machine_.Root() / "registry.db";
  EXPECT_EQ(QuerySql(store, "SELECT count(*) FROM vals"), std::to_string(15 + kProcesses));
}

TEST_F(RegistryTest, StoreIsAWalDatabaseInTheMachineRoot) {
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "A", "v", 1));
  const auto path = machine_.Root() / "registry.db";
  ASSERT_TRUE(std::filesystem::exists(path));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // WAL mode is kept in the database file, so even this read-only connection reports the store's
  // mode.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(RegistryTest, SwitchingTheMachineRootSwitchesStoreAndRetiresHandles) {
  RegKey key = Create("First");
  Set(key, "v", REG_DWORD, {1, 0, 0, 0});
  {
    platform::testing::TempMachine other;
    // The new TempMachine switched stores, and the handle from the old one is refused with
    // InvalidArgument instead of reaching whatever key has that id in the new store.
    EXPECT_EQ(RegQueryValue(key, "v", nullptr, nullptr, nullptr), RegResult::InvalidArgument);
    EXPECT_FALSE(RegGetValue(RegRoot::LocalMachine, "First", "v"));
    EXPECT_TRUE(std::filesystem::exists(other.Root() / "registry.db"));
    SetMachineRoot(machine_.Root());
  }
  // Switching back does not revive the handle, though the data is still there when read by path.
  EXPECT_EQ(RegQueryValue(key, "v", nullptr, nullptr, nullptr), RegResult::InvalidArgument);
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "First", "v"), 1u);
}

// Opens the file without truncating it and replaces count bytes at offset with a pattern derived
// from each index. Offset 100 skips SQLite's 100-byte header, so the file still opens as a
// database.
void Overwrite(const std::filesystem::path& file, std::streamoff offset, size_t count) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(offset);
  for (size_t i = 0; i < count; ++i) out.put(static_cast<char>(i * 131 + 7));
}

// Each case breaks the store in a fresh TempMachine. Every call that needs the store must then
// fail, and RegLastStoreError must give the file path, ": ", then SQLite's message.
TEST_F(RegistryTest, StoreFailuresNameTheFileAndTheReason) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& root)> breakStore;
    const char* reason;
  };
  const Case cases[] = {
      {"garbage instead of a store",
       [](const std::filesystem::path& root) {
         // 8192 bytes of 'G' carry no valid database header.
         std::ofstream(root / "registry.db", std::ios::binary) << std::string(8192, 'G');
       },
       "file is not a database"},
      {"a folder in its place",
       [](const std::filesystem::path& root) {
         // A directory where the file should be; the expected message has the system error text
         // appended.
         std::filesystem::create_directory(root / "registry.db");
       },
       "unable to open database file (Is a directory)"},
      {"pages damaged behind a good header",
       [](const std::filesystem::path& root) {
         ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Soon\\Lost", "v", 1));
         {
           // Closes this process's connection, which folds the log into the file.
           platform::testing::TempMachine elsewhere;
           ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Elsewhere", "v", 1));
         }
         // With no WAL file left, all the data sits in the main file, so damaging it cannot be
         // undone from the log.
         ASSERT_FALSE(std::filesystem::exists(root / "registry.db-wal"));
         Overwrite(root / "registry.db", 100, 4000);
         // Points back at the damaged store so that the next call opens it.
         SetMachineRoot(root);
       },
       "database disk image is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempMachine machine;
    c.breakStore(machine.Root());
    // The expected message uses the full path of the broken store followed by SQLite's reason.
    const std::string expected = (machine.Root() / "registry.db").string() + ": " + c.reason;
    RegKey key;
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "", &key), RegResult::StoreError);
    EXPECT_EQ(RegLastStoreError(), expected);
    EXPECT_FALSE(RegPutDword(RegRoot::CurrentUser, "A", "v", 1));
    EXPECT_EQ(RegLastStoreError(), expected);
    // RegExportAll signals failure with an empty string.
    EXPECT_EQ(RegExportAll(), "");
    EXPECT_EQ(RegLastStoreError(), expected);
    // The thread's last failure stays readable after later successes elsewhere.
    SetMachineRoot(machine_.Root());
    EXPECT_TRUE(RegPutDword(RegRoot::LocalMachine, "Fine", "v", 1));
    EXPECT_EQ(RegLastStoreError(), expected);
  }
}

// Each writer puts `count` values in a key shared by all and in one of its own.
bool WriteMany(int writer, int count) {
  // Names "w<writer>_<i>" are unique per writer, so N writers leave N * count values in Shared.
  // The helper stops at the first failed write.
  for (int i = 0; i < count; ++i) {
    const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
    if (!RegPutDword(RegRoot::LocalMachine, "Shared", name, static_cast<uint32_t>(i)) ||
        !RegPutDword(RegRoot::LocalMachine, "Own" + std::to_string(writer), name,
                     static_cast<uint32_t>(i))) {
      return false;
    }
  }
  return true;
}

// Each ASSERT ends this void helper at the first missing or wrong value.
void ExpectAllWritten(int writers, int count) {
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      ASSERT_EQ(RegGetDword(RegRoot::LocalMachine, "Shared", name), static_cast<uint32_t>(i));
      ASSERT_EQ(RegGetDword(RegRoot::LocalMachine, "Own" + std::to_string(w), name),
                static_cast<uint32_t>(i));
    }
  }
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoWrites) {
  constexpr int kWriters = 2;
  constexpr int kCount = 300;
  ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Before", "v", 1));  // connection open at fork
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  // Children inherit the store connection opened by the write just above, so writes go through a
  // connection made before fork.
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      _exit(WriteMany(w, kCount) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // all start at once; the parent writes too
  // The parent writes as writer kWriters, so its names cannot collide with those of children 0 to
  // kWriters - 1.
  EXPECT_TRUE(WriteMany(kWriters, kCount));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectAllWritten(kWriters + 1, kCount);
  RegKey shared;
  ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Shared", &shared), RegResult::Ok);
  // Three writers times 300 values gives 900 names in Shared.
  EXPECT_EQ(ValueNames(shared).size(), size_t{(kWriters + 1) * kCount});
}

TEST_F(RegistryTest, ConcurrentThreadsLoseNoWrites) {
  constexpr int kWriters = 4;
  constexpr int kCount = 50;
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the slots are read after join.
  bool ok[kWriters] = {};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w, &ok] { ok[w] = WriteMany(w, kCount); });
  }
  for (std::thread& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
  ExpectAllWritten(kWriters, kCount);
}

// A record spread over three values, written as one group by a child process that is killed
// with SIGKILL at a chosen point: the store holds the old record or the new one, never a mix.
TEST_F(RegistryTest, AWriteGroupKilledBeforeItsCommitLeavesTheOldRecordWhole) {
  enum class KillAt { BeforeAnyWrite, AfterOneWrite, AfterAllWrites, AfterCommit };
  struct Case {
    const char* what;
    KillAt at;
    uint32_t expected;  // the record's number in all three values
  } cases[] = {
      {"before any write", KillAt::BeforeAnyWrite, 1},
      {"after one write", KillAt::AfterOneWrite, 1},
      {"after every write", KillAt::AfterAllWrites, 1},
      {"after the commit", KillAt::AfterCommit, 2},
  };
  // Each case resets the record to 1 in all three values, then forks a child that opens a group,
  // writes 2 into each value and is killed at the chosen point. Only a kill after Commit should
  // leave 2.
  for (const Case& c : cases) {
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, "Record", name, 1));
    }
    pid_t pid = fork();
    if (pid == 0) {
      RegWriteGroup group;
      // Exit codes 2 and 3 mark a failed Open or Commit; the parent then sees a normal exit rather
      // than SIGKILL and fails its assertion.
      if (!group.Open()) _exit(2);
      if (c.at == KillAt::BeforeAnyWrite) raise(SIGKILL);
      RegPutDword(RegRoot::LocalMachine, "Record", "a", 2);
      if (c.at == KillAt::AfterOneWrite) raise(SIGKILL);
      RegPutDword(RegRoot::LocalMachine, "Record", "b", 2);
      RegPutDword(RegRoot::LocalMachine, "Record", "c", 2);
      if (c.at == KillAt::AfterAllWrites) raise(SIGKILL);
      if (!group.Commit()) _exit(3);
      raise(SIGKILL);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must have died from SIGKILL and not exited, so the kill happened at the planned
    // point.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what << " " << status;
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Record", name), c.expected)
          << c.what << " " << name;
    }
    // The store is not left locked: this process writes at once.
    EXPECT_TRUE(RegPutDword(RegRoot::LocalMachine, "Record", "after", 1)) << c.what;
  }
}

TEST_F(RegistryTest, AWriteGroupStoresAllOrNothing) {
  struct Case {
    const char* what;
    std::function<void()> inside;  // runs in the outer group after its own write
    bool commit;
    bool stored;
  } cases[] = {
      {"committed", [] {}, true, true},
      {"ended without a commit", [] {}, false, false},
      {"a call answering NotFound does not spoil it",
       [] {
         RegKey key;
         ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "Group", &key), RegResult::Ok);
         EXPECT_EQ(RegDeleteValue(key, "missing"), RegResult::NotFound);
       },
       true, true},
      {"an inner group that commits joins it",
       [] {
         RegWriteGroup inner;
         EXPECT_TRUE(inner.Open());
         EXPECT_TRUE(RegPutDword(RegRoot::LocalMachine, "Group", "inner", 1));
         EXPECT_TRUE(inner.Commit());
       },
       true, true},
      {"an inner group that gives up rolls it back",
       [] {
         RegWriteGroup inner;
         EXPECT_TRUE(RegPutDword(RegRoot::LocalMachine, "Group", "inner", 1));
       },
       true, false},
  };
  // Each case starts with no Group key. The result of RegDeleteTree is ignored because the first
  // case has nothing to delete.
  for (const Case& c : cases) {
    RegKey root;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "", &root), RegResult::Ok);
    RegDeleteTree(root, "Group");
    {
      // The group ends with this scope. Without a Commit nothing is stored. An inner group
      // destroyed uncommitted rolls back the outer one too, so the outer Commit returns false.
      RegWriteGroup group;
      ASSERT_TRUE(group.Open()) << c.what;
      EXPECT_TRUE(RegPutDword(RegRoot::LocalMachine, "Group", "outer", 1)) << c.what;
      c.inside();
      // Inside the group its own writes read back.
      EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Group", "outer"), 1u) << c.what;
      if (c.commit) {
        EXPECT_EQ(group.Commit(), c.stored) << c.what;
      }
    }
    // The outer value exists afterwards only in the cases expected to store it.
    EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, "Group", "outer").has_value(), c.stored) << c.what;
  }
}

}  // namespace
}  // namespace platform
