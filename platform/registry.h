// The registry store: the Windows registry's roots on SQLite (<machine root>/registry.db).
//
// Keys form a tree under each of three roots: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT (a root of its own here, not a view of HKLM\Software\Classes). A new store
// gets the content types Windows registers, as HKEY_CLASSES_ROOT\.<ext> "Content Type" (".htm"
// "text/html" ...); a store made before that root existed gets them once, when first opened. A
// type deleted later stays deleted. Roots cannot be deleted.
//
// Key paths use backslashes; empty segments are ignored ("A\\B\" is "A\B"). Key and value names
// are case-insensitive (ASCII) and keep the case they were created with. Subkeys enumerate in
// name order (as the Windows hives do, so "0000", "0001", ... come in number order); values
// enumerate in the order they were first written. The unnamed (default) value has the empty name.
//
// Values keep their exact bytes: REG_SZ data is what the caller wrote, with or without its NUL.
// Every write is one SQLite transaction; the database runs in WAL mode with a busy timeout, so
// several processes may read and write at once without losing updates.
//
// All functions work on the current machine root (machine.h) and never throw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegRoot : uint8_t { LocalMachine, CurrentUser, ClassesRoot };

// Value types, with the Windows numbers (they appear in exports and stored records).
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;     // the highest type the store accepts
inline constexpr uint32_t kRegDwordSize = 4;  // a REG_DWORD is a u32, little-endian

// The longest names the store accepts (the limits Windows puts on them).
inline constexpr size_t kRegMaxKeyNameLength = 255;
inline constexpr size_t kRegMaxValueNameLength = 16383;

enum class RegResult {
  Ok,
  NotFound,         // key or value missing (ERROR_FILE_NOT_FOUND)
  MoreData,         // buffer too small; *size holds the size needed (ERROR_MORE_DATA)
  NoMoreItems,      // enumeration index past the end (ERROR_NO_MORE_ITEMS)
  InvalidArgument,  // closed handle, bad name, unknown type
  KeyDeleted,       // the open key was deleted meanwhile (ERROR_KEY_DELETED)
  HasSubkeys,       // RegDeleteKey on a key that still has subkeys (ERROR_ACCESS_DENIED)
  StoreError,       // the database failed (I/O, corruption, lock timeout)
};

const char* RegResultText(RegResult r);

// Why the store failed in the last call of this thread that met a store failure (StoreError, or
// false / nullopt from a convenience): the store's file and the reason, e.g. "/m/registry.db:
// file is not a database". Empty before any such failure; not cleared by later successes.
std::string RegLastStoreError();

// An open key. Move-only; closing is implicit. A handle stays valid until the key is deleted.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() = default;

  bool IsOpen() const { return id_ != 0; }
  void Close() { id_ = 0; }
  int64_t Id() const { return id_; }
  unsigned Generation() const { return generation_; }

 private:
  friend struct RegKeyAccess;
  int64_t id_ = 0;
  unsigned generation_ = 0;  // machine generation the id belongs to
};

// Opens or creates every key along the path. *created (optional) tells whether the last one is new.
RegResult RegCreateKey(RegRoot root, std::string_view path, RegKey* out, bool* created = nullptr);
RegResult RegCreateKey(const RegKey& parent, std::string_view subPath, RegKey* out,
                       bool* created = nullptr);
// Opens an existing key; NotFound when any key along the path is missing. An empty path opens
// the root (or reopens parent).
RegResult RegOpenKey(RegRoot root, std::string_view path, RegKey* out);
RegResult RegOpenKey(const RegKey& parent, std::string_view subPath, RegKey* out);

// RegQueryValueEx: type and size may be null. With data null, *size receives the size needed and
// the result is Ok. With *size smaller than the data, the result is MoreData, *size is set to the
// size needed and nothing is copied. On Ok, *size is the number of bytes copied.
RegResult RegQueryValue(const RegKey& key, std::string_view name, uint32_t* type, uint8_t* data,
                        uint32_t* size);
// RegSetValueEx: stores exactly `size` bytes of `data` with `type` (one of the REG_ constants).
RegResult RegSetValue(const RegKey& key, std::string_view name, uint32_t type, const uint8_t* data,
                      uint32_t size);
RegResult RegDeleteValue(const RegKey& key, std::string_view name);

// Deletes parent\subKey when it has no subkeys (HasSubkeys otherwise), like RegDeleteKey.
RegResult RegDeleteKey(const RegKey& parent, std::string_view subKey);
// Deletes parent\subKey with everything below it. An empty subKey deletes the subkeys and values
// of parent itself (RegDeleteTree semantics).
RegResult RegDeleteTree(const RegKey& parent, std::string_view subKey);

// Enumeration by index (0, 1, ...) until NoMoreItems.
RegResult RegEnumKey(const RegKey& key, uint32_t index, std::string* name);
RegResult RegEnumValue(const RegKey& key, uint32_t index, std::string* name, uint32_t* type,
                       std::vector<uint8_t>* data);

// The name a key was created with ("HKEY_LOCAL_MACHINE" for a root).
RegResult RegKeyName(const RegKey& key, std::string* name);

// Makes every registry call of this thread, from construction to Commit(), one transaction:
// a process killed in between, or a group destroyed without Commit(), leaves none of its
// writes, so a record spread over several values is stored whole or not at all. Calls of
// other threads wait while a group is open (other processes see the store as before the
// group), so keep groups short: registry calls only, no sleeps or driver requests inside.
// A group opened inside another joins it; only the outermost commits, and a failed inner
// group or a call that failed with StoreError makes the outer Commit() roll back.
class RegWriteGroup {
 public:
  RegWriteGroup();
  ~RegWriteGroup();
  RegWriteGroup(const RegWriteGroup&) = delete;
  RegWriteGroup& operator=(const RegWriteGroup&) = delete;

  // False when the store could not be opened or locked for writing (RegLastStoreError says
  // why); the calls then fail as they would without a group.
  bool Open() const { return open_; }
  // True when every write of the group is stored. Calls after Commit() are on their own again.
  bool Commit();

 private:
  bool open_ = false;
  bool done_ = false;
  bool outermost_ = false;
};

// ---- Conveniences over the calls above ----

// The number a REG_DWORD value holds; nothing for another type or a size other than
// kRegDwordSize (stored bytes may be anything another program wrote).
std::optional<uint32_t> RegDwordOf(uint32_t type, std::span<const uint8_t> data);
// The bytes a REG_DWORD value of `value` stores.
std::array<uint8_t, kRegDwordSize> RegDwordBytes(uint32_t value);

// Reads a value whole. nullopt when the key or value is missing.
struct RegValue {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};
std::optional<RegValue> RegGetValue(RegRoot root, std::string_view path, std::string_view name);
// REG_SZ / REG_EXPAND_SZ as text, cut at the first NUL. nullopt when missing or of another type.
std::optional<std::string> RegGetString(RegRoot root, std::string_view path, std::string_view name);
std::optional<uint32_t> RegGetDword(RegRoot root, std::string_view path, std::string_view name);
// Create the key when missing, then store. REG_SZ text is stored with its terminating NUL.
bool RegPutString(RegRoot root, std::string_view path, std::string_view name, std::string_view text,
                  uint32_t type = REG_SZ);
bool RegPutDword(RegRoot root, std::string_view path, std::string_view name, uint32_t value);
bool RegPutBinary(RegRoot root, std::string_view path, std::string_view name,
                  const std::vector<uint8_t>& data);

// "HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKEY_CURRENT_USER", "HKCR", "HKEY_CLASSES_ROOT" (any
// case), then "\" and the path.
bool ParseRegPath(std::string_view text, RegRoot* root, std::string* path);
// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT".
const char* RegRootName(RegRoot root);

// REGEDIT4 text of a key and everything below it (keys in enumeration order).
// NotFound when the key does not exist.
RegResult RegExport(RegRoot root, std::string_view path, std::string* text);
// Every root whole: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT. Empty when the
// store fails.
std::string RegExportAll();

}  // namespace platform
