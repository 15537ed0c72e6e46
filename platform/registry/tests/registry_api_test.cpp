// The Reg... functions: handles and rights, paths and limits, value bytes, buffers, names,
// enumeration order and deletion.
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "registry/store.h"
#include "registry_helpers.h"
#include "temp_root.h"
#include "text/codepage.h"

namespace {

using namespace std::string_literals;
using qv::test::dword_bytes;
using qv::test::OwnedKey;
using qv::test::reg_create;
using qv::test::reg_get;
using qv::test::reg_set;

LONG open(HKEY root, const char* path, REGSAM sam, OwnedKey& out) {
  return RegOpenKeyExA(root, path, 0, sam, out.out());
}

LONG create(HKEY root, const char* path, REGSAM sam, OwnedKey& out, DWORD* disposition = nullptr) {
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, out.out(),
                         disposition);
}

// Stops at the first result that is not ERROR_SUCCESS, so a failing handle gives an empty list
// just as a key without subkeys does.
std::vector<std::string> subkey_names(HKEY k) {
  std::vector<std::string> names;
  // Room for the longest key name, 255 bytes, and its NUL.
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(k, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

std::vector<std::string> value_names(HKEY k) {
  std::vector<std::string> names;
  char name[256];
  DWORD size = sizeof name;
  // The call takes the buffer size in size and puts the length of the name there, so the loop step
  // has to set it back. Otherwise a short name would leave too little room for a longer one after
  // it.
  for (DWORD i = 0; RegEnumValueA(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof name)
    names.push_back(name);
  return names;
}

class Registry : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are destroyed, so each OwnedKey has closed its handle
  // by then. A handle kept as a plain HKEY has to be closed by the test itself.
  void TearDown() override { EXPECT_EQ(qv::registry::open_key_count(), 0u) << "a key was left open"; }
  qv::test::TempRoot root_;
};

TEST_F(Registry, CreatesKeysWithDispositionAndOpensThemThroughHeldHandles) {
  OwnedKey first, second, parent, child, missing;
  DWORD disposition = 0;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Software\\Varnex\\Phone", KEY_ALL_ACCESS, first, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Software\\Varnex\\Phone", KEY_ALL_ACCESS, second, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Opening one key twice gives two handles, each of which has to be closed.
  EXPECT_NE(first.get(), second.get());

  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software\\Varnex", KEY_READ, parent), ERROR_SUCCESS);
  // The path is relative to the held handle, so "Phone" here means Software\Varnex\Phone.
  ASSERT_EQ(open(parent.get(), "Phone", KEY_QUERY_VALUE, child), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(first.get(), "v", REG_DWORD, dword_bytes(7)), ERROR_SUCCESS);
  // Written through one handle and read through another: handles refer to the shared key and hold
  // no copy of its values.
  EXPECT_EQ(reg_get(child.get(), "v").data, dword_bytes(7));

  EXPECT_EQ(open(HKEY_CURRENT_USER, "Software\\Nope", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
  // After a failed open the out handle is null, so there is nothing to close.
  EXPECT_EQ(missing.get(), nullptr);
  // A null path is an error in the Ex form, while the old RegCreateKeyA, tested further down,
  // answers it with the root handle itself.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, missing.out(), nullptr),
            ERROR_BADKEY);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            missing.out(), nullptr),
            ERROR_NOT_SUPPORTED);
  // The refused volatile key must not have been created as an ordinary one either.
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Volatile", KEY_READ, missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EmptyComponentsAndLeadingBackslashesAreDropped) {
  OwnedKey key(reg_create(HKEY_CURRENT_USER, "A\\B"));
  ASSERT_EQ(reg_set(key.get(), "v", REG_DWORD, dword_bytes(5)), ERROR_SUCCESS);
  // Doubled, leading and trailing backslashes all reduce to the two components A and B, and case
  // does not matter.
  for (const char* path : {"A\\\\B", "\\A\\B", "A\\B\\", "\\\\A\\\\\\B\\\\", "a\\b"}) {
    SCOPED_TRACE(path);
    OwnedKey k;
    ASSERT_EQ(open(HKEY_CURRENT_USER, path, KEY_QUERY_VALUE, k), ERROR_SUCCESS);
    EXPECT_EQ(reg_get(k.get(), "v").data, dword_bytes(5));
  }
  OwnedKey a, b;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "A", KEY_READ, a), ERROR_SUCCESS);
  // A leading backslash does not restart at the root: the path still counts from the handle.
  ASSERT_EQ(open(a.get(), "\\B", KEY_QUERY_VALUE, b), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(b.get(), "v").data, dword_bytes(5));

  // A product key built from an empty name ("...\" + "" + "\Configurations").
  OwnedKey built, plain;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\\\Configurations", KEY_SET_VALUE, built),
            ERROR_SUCCESS);
  EXPECT_EQ(open(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\Configurations", KEY_READ, plain), ERROR_SUCCESS);
}

TEST_F(Registry, OverLongNamesAndPathsFailWithoutBeingCut) {
  // One byte more than the longest allowed key name.
  const std::string long_name(256, 'k');
  OwnedKey k;
  EXPECT_EQ(create(HKEY_CURRENT_USER, long_name.c_str(), KEY_ALL_ACCESS, k), ERROR_INVALID_PARAMETER);
  // At 255 bytes the name is legal, so the answer is that no such key exists. One byte more is a
  // bad argument even for an open, rather than a search for a shortened name.
  EXPECT_EQ(open(HKEY_CURRENT_USER, long_name.substr(0, 255).c_str(), KEY_READ, k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(open(HKEY_CURRENT_USER, long_name.c_str(), KEY_READ, k), ERROR_INVALID_PARAMETER);
  OwnedKey longest;
  ASSERT_EQ(create(HKEY_CURRENT_USER, long_name.substr(0, 255).c_str(), KEY_ALL_ACCESS, longest), ERROR_SUCCESS);

  std::string deep;
  // Makes 512 components; the backslash left at the end adds none.
  for (int i = 0; i < 512; ++i) deep += "k\\";
  OwnedKey deepest, deeper;
  ASSERT_EQ(create(HKEY_CURRENT_USER, deep.c_str(), KEY_ALL_ACCESS, deepest), ERROR_SUCCESS);
  // The depth counts from the root and not from the handle, so one component below the deepest key
  // is number 513 and fails like the full path on the next line.
  EXPECT_EQ(create(deepest.get(), "one-more", KEY_ALL_ACCESS, deeper), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(create(HKEY_CURRENT_USER, (deep + "x").c_str(), KEY_ALL_ACCESS, deeper), ERROR_INVALID_PARAMETER);

  // The hive file is made of lines, so a line break in a key or value name could not be read back.
  // It is refused when the name is set.
  EXPECT_EQ(create(HKEY_CURRENT_USER, "line\nbreak", KEY_ALL_ACCESS, k), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(reg_set(longest.get(), "a\rb", REG_DWORD, dword_bytes(1)), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(reg_set(longest.get(), std::string(16384, 'v').c_str(), REG_DWORD, dword_bytes(1)), ERROR_INVALID_PARAMETER);
  // 16383 bytes is the longest value name accepted; the line above tries one more.
  EXPECT_EQ(reg_set(longest.get(), std::string(16383, 'v').c_str(), REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
}

// Each row opens a fresh key with just the stated rights and runs one operation on it. What counts
// is the access the handle was opened with, not what the key itself would allow.
TEST_F(Registry, AccessRightsOfTheHandleAreChecked) {
  using Op = std::function<LONG(HKEY)>;
  const Op query = [](HKEY k) { return reg_get(k, "v").result; };
  const Op set = [](HKEY k) { return reg_set(k, "v", REG_DWORD, dword_bytes(2)); };
  const Op enum_keys = [](HKEY k) {
    char name[16];
    return RegEnumKeyA(k, 0, name, sizeof name);
  };
  const Op enum_values = [](HKEY k) {
    char name[16];
    DWORD size = sizeof name;
    return RegEnumValueA(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  };
  const Op info = [](HKEY k) { return RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr); };
  // The KEY_READ here is for the new handle. The right to create is looked for on k, the parent.
  const Op create_new = [](HKEY k) {
    OwnedKey sub;
    return create(k, "New", KEY_READ, sub);
  };
  // Sub exists already, so create acts as an open and needs no right to create on the parent.
  const Op create_existing = [](HKEY k) {
    OwnedKey sub;
    return create(k, "Sub", KEY_READ, sub);
  };
  const Op delete_value = [](HKEY k) { return RegDeleteValueA(k, "v"); };
  const Op delete_tree = [](HKEY k) { return RegDeleteTreeA(k, "Sub"); };
  struct Case {
    const char* what;
    REGSAM access;
    const Op* op;
    LONG expected;
  };
  // KEY_READ and KEY_WRITE together still lack the DELETE right, which KEY_ALL_ACCESS includes,
  // hence the different results of the two rows that delete a tree.
  const Case cases[] = {
      {"query without the right", KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS, &query, ERROR_ACCESS_DENIED},
      {"query", KEY_QUERY_VALUE, &query, ERROR_SUCCESS},
      {"query with GENERIC_READ", GENERIC_READ, &query, ERROR_SUCCESS},
      {"set with read access", KEY_READ, &set, ERROR_ACCESS_DENIED},
      {"set", KEY_WRITE, &set, ERROR_SUCCESS},
      {"enumerate keys without the right", KEY_QUERY_VALUE, &enum_keys, ERROR_ACCESS_DENIED},
      {"enumerate keys", KEY_READ, &enum_keys, ERROR_SUCCESS},
      {"enumerate values without the right", KEY_ENUMERATE_SUB_KEYS, &enum_values, ERROR_ACCESS_DENIED},
      {"query info without the right", KEY_ENUMERATE_SUB_KEYS, &info, ERROR_ACCESS_DENIED},
      {"create a subkey with read access", KEY_READ, &create_new, ERROR_ACCESS_DENIED},
      {"create a subkey", KEY_CREATE_SUB_KEY, &create_new, ERROR_SUCCESS},
      {"open an existing subkey through create", KEY_READ, &create_existing, ERROR_SUCCESS},
      {"delete a value with read access", KEY_READ, &delete_value, ERROR_ACCESS_DENIED},
      {"delete a tree with read and write access", KEY_READ | KEY_WRITE, &delete_tree, ERROR_ACCESS_DENIED},
      {"delete a tree", KEY_ALL_ACCESS, &delete_tree, ERROR_SUCCESS},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A numbered key for each row keeps a value set or a tree deleted by one row from changing the
    // next.
    const std::string path = "Access\\" + std::to_string(n++);
    OwnedKey setup(reg_create(HKEY_CURRENT_USER, path.c_str())), sub(reg_create(setup.get(), "Sub"));
    ASSERT_EQ(reg_set(setup.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
    OwnedKey k;
    // The setup handles have full use of the key; only k carries the rights under test.
    ASSERT_EQ(open(HKEY_CURRENT_USER, path.c_str(), c.access, k), ERROR_SUCCESS);
    EXPECT_EQ((*c.op)(k.get()), c.expected);
  }
}

TEST_F(Registry, CreatingWithQueryOnlyAccessMakesTheKey) {
  OwnedKey k, again;
  DWORD disposition = 0;
  // The access asked for limits the returned handle and not the creation, which is decided by the
  // rights on HKEY_CURRENT_USER.
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Query\\Only", KEY_QUERY_VALUE, k, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Not found rather than access denied shows that the right to query was granted and the value is
  // simply absent.
  EXPECT_EQ(reg_get(k.get(), "v").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg_set(k.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Query\\Only", KEY_READ, again), ERROR_SUCCESS);
}

TEST_F(Registry, ValuesKeepTypeAndBytesAndTextReadsTerminated) {
  // A query adds one NUL to the text types if the last byte is not one already. The list "a\0b"
  // therefore gains a single NUL and not the pair that ends a proper list, and binary data is
  // returned as stored.
  struct Case {
    const char* name;
    DWORD type;
    std::string stored;
    std::string read;  // what a query with room returns
  };
  const Case cases[] = {
      {"text without NUL", REG_SZ, "Hello", "Hello\0"s},
      {"text with NUL", REG_SZ, "Hello\0"s, "Hello\0"s},
      {"empty text without NUL", REG_SZ, "", "\0"s},
      {"embedded NUL without final NUL", REG_SZ, "a\0b"s, "a\0b\0"s},
      {"expand", REG_EXPAND_SZ, "%X%", "%X%\0"s},
      {"multi without final NUL", REG_MULTI_SZ, "a\0b"s, "a\0b\0"s},
      {"multi", REG_MULTI_SZ, "a\0b\0\0"s, "a\0b\0\0"s},
      {"binary", REG_BINARY, "ab", "ab"},
      {"dword", REG_DWORD, dword_bytes(0x01020304), dword_bytes(0x01020304)},
      {"none", REG_NONE, "", ""},
  };
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Bytes"));
  DWORD longest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(reg_set(k.get(), c.name, c.type, c.stored), ERROR_SUCCESS);
    const qv::test::RegRead r = reg_get(k.get(), c.name);
    EXPECT_EQ(r.result, ERROR_SUCCESS);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.read);
    DWORD type = 0;
    std::string stored;
    // Reads the bytes without the added NUL, which shows that the NUL is made by the query and
    // never stored.
    EXPECT_EQ(qv::registry::stored_value(k.get(), c.name, type, stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, c.stored);
    longest = std::max(longest, static_cast<DWORD>(c.read.size()));
  }
  DWORD max_value = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &max_value, nullptr, nullptr),
            ERROR_SUCCESS);
  // The reported maximum counts the added NUL: "Hello" is stored as 5 bytes but reported as 6, so
  // a buffer of that size is enough for any value of the key.
  EXPECT_EQ(max_value, longest);
}

TEST_F(Registry, ShortBufferGivesMoreDataWithTheSizeAndLeavesTheBufferUntouched) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Short"));
  // Stored without a NUL, so reading it takes 6 bytes and not 5.
  ASSERT_EQ(reg_set(k.get(), "text", REG_SZ, "Hello"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(k.get(), "blob", REG_BINARY, "0123456789"), ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD buffer;
    LONG result;
    DWORD size;
    std::string data;
  };
  const Case cases[] = {
      {"text", 0, ERROR_MORE_DATA, 6, ""},
      {"text", 5, ERROR_MORE_DATA, 6, ""},  // no room for the NUL: never an unterminated text
      {"text", 6, ERROR_SUCCESS, 6, "Hello\0"s},
      {"text", 10, ERROR_SUCCESS, 6, "Hello\0"s},
      {"blob", 9, ERROR_MORE_DATA, 10, ""},
      {"blob", 10, ERROR_SUCCESS, 10, "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.buffer));
    // The filler byte shows any write, including one past the size that was passed in.
    std::string buffer(16, '\xaa');
    // size goes in as the room in the buffer and comes back as the bytes needed, on success and on
    // ERROR_MORE_DATA alike.
    DWORD size = c.buffer, type = 0;
    EXPECT_EQ(RegQueryValueExA(k.get(), c.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size),
              c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(buffer, c.data + std::string(16 - c.data.size(), '\xaa'));
  }
  DWORD size = 0, type = 0;
  // A null buffer asks for the size and succeeds, whereas a real buffer of size 0 in the first row
  // gets ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(k.get(), "text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);
  // A value no call returns here, so the check below can tell that a failed query left type alone.
  type = 99;
  EXPECT_EQ(RegQueryValueExA(k.get(), "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(type, 99u);
  // The reserved argument has to be null; a pointer to zero is refused too.
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExA(k.get(), "text", &reserved, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  // 0xe9 and 0xc9 are the small and capital e with acute in Windows Latin-1, so the case folding
  // has to follow the code page and not just ASCII.
  OwnedKey made(reg_create(HKEY_CURRENT_USER, "Software\\MixedCase\\Caf\xe9"));
  OwnedKey upper, again, software;
  DWORD disposition = 0;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "SOFTWARE\\MIXEDCASE\\CAF\xc9", KEY_ALL_ACCESS, upper), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_CURRENT_USER, "software\\mixedcase", KEY_ALL_ACCESS, again, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Software", KEY_READ, software), ERROR_SUCCESS);
  EXPECT_EQ(subkey_names(software.get()), std::vector<std::string>{"MixedCase"});
  // The handle was opened through lower case, yet the names come back as they were first created.
  EXPECT_EQ(subkey_names(again.get()), std::vector<std::string>{"Caf\xe9"});

  ASSERT_EQ(reg_set(made.get(), "ValueName", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(upper.get(), "VALUENAME", REG_DWORD, dword_bytes(2)), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(made.get(), "valuename").data, dword_bytes(2));
  // The second set, through another handle and spelling, replaced the data and added no second
  // value.
  EXPECT_EQ(value_names(made.get()), std::vector<std::string>{"ValueName"});
}

// With this many values a lookup may well use an index, so the steps below go through each change
// that could leave one stale: overwrite, delete, add again, reload and clear.
TEST_F(Registry, KeysWithManyValuesFindEachByAnySpellingThroughChanges) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Many"));
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    names.push_back("Name" + std::to_string(i) + "\xe9");
    ASSERT_EQ(reg_set(k.get(), names.back().c_str(), REG_DWORD, dword_bytes(static_cast<DWORD>(i))), ERROR_SUCCESS);
  }
  auto spelled = [](std::string name, bool upper) {
    // The cast matters where char is signed: 0xe9 would otherwise reach the case functions as a
    // negative number.
    for (char& c : name) c = upper ? qv::text::to_upper(static_cast<unsigned char>(c)) : qv::text::to_lower(static_cast<unsigned char>(c));
    return name;
  };
  for (int i = 0; i < 100; ++i)
    for (bool upper : {true, false})
      ASSERT_EQ(reg_get(k.get(), spelled(names[i], upper).c_str()).data, dword_bytes(static_cast<DWORD>(i))) << i;
  // An overwrite keeps the first spelling and place; a deleted value comes back last, spelled anew.
  ASSERT_EQ(reg_set(k.get(), "NAME50\xc9", REG_DWORD, dword_bytes(5000)), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(k.get(), "name10\xe9"), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(k.get(), "Name10\xe9").result, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(reg_set(k.get(), "NAME10\xc9", REG_DWORD, dword_bytes(1000)), ERROR_SUCCESS);
  std::vector<std::string> expected = names;
  // Name10 stood at index 10. Taking it out there and adding the new spelling at the end gives the
  // order the registry has to report.
  expected.erase(expected.begin() + 10);
  expected.push_back("NAME10\xc9");
  EXPECT_EQ(value_names(k.get()), expected);
  EXPECT_EQ(reg_get(k.get(), "name50\xe9").data, dword_bytes(5000));
  // Name11 is the first value behind the deleted one and moved up by one place, so a lookup that
  // kept old positions would return the wrong data here.
  EXPECT_EQ(reg_get(k.get(), "name11\xe9").data, dword_bytes(11));
  EXPECT_EQ(reg_get(k.get(), "name10\xe9").data, dword_bytes(1000));
  // Read back from the file, and after the values are all cleared.
  qv::registry::reload();
  // The same handle still works after the reload, and order and spelling come back from the file.
  EXPECT_EQ(value_names(k.get()), expected);
  EXPECT_EQ(reg_get(k.get(), "NAME99\xc9").data, dword_bytes(99));
  // A null path clears the contents of the key but keeps the key itself, so k stays usable for the
  // set that follows.
  ASSERT_EQ(RegDeleteTreeA(k.get(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(k.get(), "Name99\xe9").result, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(reg_set(k.get(), "Name99\xe9", REG_DWORD, dword_bytes(7)), ERROR_SUCCESS);
  EXPECT_EQ(value_names(k.get()), std::vector<std::string>{"Name99\xe9"});
}

TEST_F(Registry, DoubleByteNamesAreNotSplitAtATrailByteBackslash) {
  // The destructor sets the code page back even if an ASSERT leaves the test early; otherwise
  // later tests would run under Shift-JIS. Declared first, it is destroyed after the key handles.
  struct CodePage932 {
    CodePage932() { qv::text::set_code_page(qv::text::kShiftJis); }
    ~CodePage932() { qv::text::set_code_page(qv::text::kWindowsLatin1); }
  } code_page;
  const std::string name = "\x95\x5c\x8e\xa6";  // two characters; the first one's trail byte is '\\'
  // The splitter has to step over whole characters. Going byte by byte, it would take the 0x5c
  // after 0x95 as a separator and create two keys.
  OwnedKey k(reg_create(HKEY_CURRENT_USER, ("DBCS\\" + name).c_str())), parent, again;
  ASSERT_NE(k.get(), nullptr);
  ASSERT_EQ(open(HKEY_CURRENT_USER, "DBCS", KEY_READ, parent), ERROR_SUCCESS);
  EXPECT_EQ(subkey_names(parent.get()), std::vector<std::string>{name});
  // After the reload the name has come through the hive file, where the section path is split at
  // backslashes as well.
  qv::registry::reload();
  EXPECT_EQ(open(parent.get(), name.c_str(), KEY_READ, again), ERROR_SUCCESS);
  // A name whose last character lacks its trail byte would swallow the next separator.
  OwnedKey cut;
  // 0x95 opens a two-byte character and nothing follows it, so the name is refused.
  EXPECT_EQ(create(HKEY_CURRENT_USER, "DBCS\\a\x95", KEY_ALL_ACCESS, cut), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumeratesSubkeysSortedAndValuesInCreationOrder) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Enum"));
  // Each handle closes at the end of its round; only the key remains.
  for (const char* name : {"beta", "Alpha", "gamma", "_under", "Delta"}) OwnedKey sub(reg_create(k.get(), name));
  // The order ignores case and puts '_' last. That fits a comparison in upper case, where '_'
  // (0x5f) follows 'Z' (0x5a); in lower case it would come before 'a' (0x61).
  EXPECT_EQ(subkey_names(k.get()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma", "_under"}));
  char name[16];
  EXPECT_EQ(RegEnumKeyA(k.get(), 5, name, sizeof name), ERROR_NO_MORE_ITEMS);

  std::string buffer(8, '\xaa');
  // "Alpha" has 5 letters but needs 6 bytes with its NUL, so this size is one short.
  DWORD size = 5;
  EXPECT_EQ(RegEnumKeyExA(k.get(), 0, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(buffer, std::string(8, '\xaa'));
  size = 6;
  EXPECT_EQ(RegEnumKeyExA(k.get(), 0, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // On success the size no longer counts the NUL: 6 went in and 5 comes back.
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer.substr(0, 6), "Alpha\0"s);

  for (const char* v : {"zeta", "alpha", "Mid"}) ASSERT_EQ(reg_set(k.get(), v, REG_SZ, v), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(k.get(), "ALPHA"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(k.get(), "alpha", REG_SZ, "again"), ERROR_SUCCESS);
  // Deleting and setting again moves alpha to the end, behind Mid: values keep the order of
  // creation, unlike subkeys, which are sorted.
  EXPECT_EQ(value_names(k.get()), (std::vector<std::string>{"zeta", "Mid", "alpha"}));
  EXPECT_EQ(RegDeleteValueA(k.get(), "missing"), ERROR_FILE_NOT_FOUND);

  // A short data buffer leaves the name buffer alone too.
  std::string value_name(8, '\xaa'), data(8, '\xaa');
  // The name buffer has room for "zeta"; only the data buffer is too small.
  DWORD name_size = 8, data_size = 2, type = 0;
  EXPECT_EQ(RegEnumValueA(k.get(), 0, value_name.data(), &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &data_size),
            ERROR_MORE_DATA);
  // Four stored bytes and the NUL a text read adds.
  EXPECT_EQ(data_size, 5u);
  EXPECT_EQ(value_name, std::string(8, '\xaa'));
  EXPECT_EQ(data, std::string(8, '\xaa'));
}

TEST_F(Registry, DeleteKeyTakesOnlyLeavesAndDeleteTreeTakesSubtrees) {
  { OwnedKey a(reg_create(HKEY_CURRENT_USER, "T\\A\\B")), c(reg_create(HKEY_CURRENT_USER, "T\\C")); }
  OwnedKey k;
  // A still has the subkey B, so it is refused, and the next line checks that the attempt removed
  // nothing.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(HKEY_CURRENT_USER, "T\\A\\B", KEY_READ, k), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A\\B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A\\B"), ERROR_FILE_NOT_FOUND);
  // With B gone, A is a leaf and the same call now succeeds.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
  // A lone backslash reduces to the empty path, which means the root itself, and a root cannot be
  // deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "\\"), ERROR_ACCESS_DENIED);

  { OwnedKey deep(reg_create(HKEY_CURRENT_USER, "T\\C\\D\\E")); }
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "T"), ERROR_SUCCESS);
  OwnedKey gone;
  EXPECT_EQ(open(HKEY_CURRENT_USER, "T", KEY_READ, gone), ERROR_FILE_NOT_FOUND);

  OwnedKey kept(reg_create(HKEY_CURRENT_USER, "Kept"));
  { OwnedKey sub(reg_create(kept.get(), "Sub\\Deeper")); }
  ASSERT_EQ(reg_set(kept.get(), "v", REG_BINARY, "x"), ERROR_SUCCESS);
  // A null path empties the key, values and subkeys alike, and leaves both the key and the handle
  // in use, as the set at the end shows.
  EXPECT_EQ(RegDeleteTreeA(kept.get(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subkey_names(kept.get()), std::vector<std::string>{});
  EXPECT_EQ(value_names(kept.get()), std::vector<std::string>{});
  EXPECT_EQ(reg_set(kept.get(), "still", REG_BINARY, "usable"), ERROR_SUCCESS);
}

TEST_F(Registry, HandleToADeletedKeyFailsWithKeyDeleted) {
  // Both handles stay open across the deletions. One key is deleted directly, the other goes as
  // part of the tree above it.
  OwnedKey held(reg_create(HKEY_CURRENT_USER, "D\\Gone")), inner(reg_create(HKEY_CURRENT_USER, "D\\X\\Y"));
  ASSERT_EQ(reg_set(held.get(), "v", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "D\\Gone"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "D\\X"), ERROR_SUCCESS);

  // The old handle must not attach itself to this key just because the path is the same again.
  OwnedKey sub, back(reg_create(HKEY_CURRENT_USER, "D\\Gone"));  // a new key of the same name
  EXPECT_EQ(reg_get(held.get(), "v").result, ERROR_KEY_DELETED);
  EXPECT_EQ(reg_set(held.get(), "v", REG_DWORD, dword_bytes(2)), ERROR_KEY_DELETED);
  EXPECT_EQ(create(held.get(), "Sub", KEY_ALL_ACCESS, sub), ERROR_KEY_DELETED);
  // The list is empty because the enumeration call fails on the dead handle.
  EXPECT_EQ(subkey_names(held.get()), std::vector<std::string>{});
  EXPECT_EQ(reg_get(inner.get(), "v").result, ERROR_KEY_DELETED);
  // The new key answers as a live one, but the value v of the deleted key did not come back with
  // it.
  EXPECT_EQ(reg_get(back.get(), "v").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClosedForeignAndMissingRootHandlesAreInvalid) {
  // Kept as a plain HKEY so that the test can close it itself, twice.
  HKEY k = reg_create(HKEY_CURRENT_USER, "Closed");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // A closed handle is recognised as such and not used again, here and in the query and flush
  // below.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(reg_get(k, "v").result, ERROR_INVALID_HANDLE);
  OwnedKey out;
  // These predefined roots are not served here, and they fail like a made-up number or null.
  for (HKEY bad : {HKEY_USERS, HKEY_CURRENT_CONFIG, reinterpret_cast<HKEY>(0x1234), static_cast<HKEY>(nullptr)})
    EXPECT_EQ(open(bad, "x", KEY_READ, out), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds without ending its use: the flush on the next line still
  // works.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(k), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, QueryInfoKeyReportsCountsAndLongestNames) {
  OwnedKey k(reg_create(HKEY_CURRENT_USER, "Info"));
  { OwnedKey a(reg_create(k.get(), "short")), b(reg_create(k.get(), "a longer name")); }
  ASSERT_EQ(reg_set(k.get(), "n", REG_DWORD, dword_bytes(1)), ERROR_SUCCESS);
  ASSERT_EQ(reg_set(k.get(), "longest name", REG_BINARY, "abc"), ERROR_SUCCESS);
  // Starts with text in it, and max_class below starts at 9, so the checks show that the call
  // really writes the empty class and the zero.
  char cls[4] = "xyz";
  DWORD cls_size = sizeof cls, subkeys = 0, max_subkey = 0, max_class = 9, values = 0, max_name = 0, max_value = 0;
  FILETIME written{1, 1};
  ASSERT_EQ(RegQueryInfoKeyA(k.get(), cls, &cls_size, nullptr, &subkeys, &max_subkey, &max_class, &values, &max_name,
                             &max_value, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_STREQ(cls, "");
  EXPECT_EQ(cls_size, 0u);
  EXPECT_EQ(subkeys, 2u);
  // The length of "a longer name" without a NUL. Name lengths leave it out, while value sizes
  // count the one a text read adds.
  EXPECT_EQ(max_subkey, 13u);
  EXPECT_EQ(max_class, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 12u);
  // The dword with 4 bytes outweighs the 3 bytes of "abc".
  EXPECT_EQ(max_value, 4u);
}

TEST_F(Registry, OldFormsUseTheDefaultValueAndReturnTheSameHandleForAnEmptySubkey) {
  // The length passed is ignored and the text is taken up to its NUL, as the size of 5 read back
  // below shows. The call also creates the missing keys on the path.
  ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Old\\Key", REG_SZ, "text", 999), ERROR_SUCCESS);
  char buffer[16] = {};
  LONG size = sizeof buffer;
  ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Old\\Key", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "text");
  EXPECT_EQ(size, 5);
  size = sizeof buffer;
  // Old came into being only as the parent of Key and has no default value. The old query answers
  // that with an empty text and size 1, while the Ex query below reports ERROR_FILE_NOT_FOUND.
  ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Old", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 1);
  // The old form sets text only; any other type is refused.
  EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Old", REG_BINARY, "x", 1), ERROR_INVALID_PARAMETER);

  OwnedKey old;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Old", old.out()), ERROR_SUCCESS);
  EXPECT_EQ(reg_get(old.get(), "").result, ERROR_FILE_NOT_FOUND);
  // A plain HKEY on purpose: the call hands back the handle passed in and opens no new one, so an
  // owner here would close it a second time.
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyA(old.get(), "", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, old.get());
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CURRENT_USER);
  OwnedKey made;
  ASSERT_EQ(RegCreateKeyA(old.get(), "New", made.out()), ERROR_SUCCESS);
  EXPECT_EQ(subkey_names(old.get()), (std::vector<std::string>{"Key", "New"}));
}

TEST_F(Registry, ClassesRootIsMachineSoftwareClasses) {
  OwnedKey root;
  ASSERT_EQ(open(HKEY_CLASSES_ROOT, "", KEY_READ, root), ERROR_SUCCESS);
  // Creates .qvl under the classes root and sets its default value. The length of 0 has no effect
  // on the text stored.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".qvl", REG_SZ, "QvLog", 0), ERROR_SUCCESS);
  OwnedKey k;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.qvl", KEY_QUERY_VALUE, k), ERROR_SUCCESS);
  // A null name means the default value, as an empty one does.
  EXPECT_EQ(reg_get(k.get(), nullptr).data, "QvLog\0"s);
  // The path leads to an ordinary key below HKEY_LOCAL_MACHINE, but through this handle it is a
  // root and cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(subkey_names(root.get()), std::vector<std::string>{".qvl"});
}

}  // namespace
