// The product key and the plain registry getters and setters.
#include <cstring>
#include <string>

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"

namespace qvhelp::test {
namespace {

using ProductKey = QvhelpTest;

// Checks how the helper builds registry paths from a product name and a subkey, and how its typed
// getters and setters treat types, sizes and missing values. Several tests write through the
// helper and read through the registry API or the fixture, or the reverse, so that a getter and
// setter sharing the same mistake would not hide it. A product name that is too long is cut,
// whereas a value or path that does not fit makes the call fail.
TEST_F(ProductKey, NameIsKeptCutAndNeverCleared) {
  char name[300];
  EXPECT_FALSE(qvhelpSetProductName(""));
  EXPECT_FALSE(qvhelpSetProductName(nullptr));
  ASSERT_TRUE(qvhelpGetProductName(name, sizeof name));
  EXPECT_STREQ(name, "Quorvane");

  // The 300-byte buffer would leave room for 298 characters under the size - 2 rule, so the limit
  // of 253 belongs to the helper and not to this caller.
  ASSERT_TRUE(qvhelpSetProductName(std::string(300, 'p').c_str()));
  ASSERT_TRUE(qvhelpGetProductName(name, sizeof name));
  EXPECT_EQ(std::string(name), std::string(253, 'p'));

  char small[10];
  std::memset(small, 'x', sizeof small);
  // Ten bytes yield eight characters, and the cut name counts as success.
  ASSERT_TRUE(qvhelpGetProductName(small, sizeof small));
  EXPECT_EQ(std::string(small), std::string(8, 'p'));
}

TEST_F(ProductKey, SubkeysHangBelowTheProductName) {
  ASSERT_TRUE(qvhelpSetProductName("Phone"));
  // The subkey brings its own leading backslash because it is joined directly to the product path:
  // "Phone" and "\Configurations" give "Phone\Configurations".
  ASSERT_TRUE(qvhelpSetRegistryUserString("\\Configurations", "Current Configuration", "Home"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\Phone\\Configurations", 0,
                          KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Each getter succeeds only for its own type.
TEST_F(ProductKey, GettersAcceptOnlyTheirType) {
  store(HKEY_LOCAL_MACHINE, "\\Test", "Binary", REG_BINARY, std::string("\x01\x02\x03\x04", 4));
  // The explicit length matters: without it the string would end at the first zero byte and hold
  // one byte instead of four.
  store(HKEY_LOCAL_MACHINE, "\\Test", "DWord", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
  store(HKEY_LOCAL_MACHINE, "\\Test", "Text", REG_SZ, "abc");
  store(HKEY_CURRENT_USER, "\\Test", "Binary", REG_BINARY, std::string("\x01\x02\x03\x04", 4));
  store(HKEY_CURRENT_USER, "\\Test", "Text", REG_SZ, "abc");
  using Getter = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPVOID, DWORD);
  // The string getters take an LPSTR where the others take an LPVOID. These lambdas capture
  // nothing, so they convert to the plain function pointer the table holds.
  const auto local_string = [](LPCSTR s, LPCSTR n, LPVOID b, DWORD z) {
    return qvhelpGetRegistryLocalString(s, n, static_cast<LPSTR>(b), z);
  };
  const auto user_string = [](LPCSTR s, LPCSTR n, LPVOID b, DWORD z) {
    return qvhelpGetRegistryUserString(s, n, static_cast<LPSTR>(b), z);
  };
  const struct {
    const char* getter;
    Getter get;
    bool binary, dword, text;
  } cases[] = {
      {"LocalBinary", qvhelpGetRegistryLocalBinary, true, false, false},
      {"LocalDWord", qvhelpGetRegistryLocalDWord, false, true, false},
      {"LocalString", local_string, false, false, true},
      {"UserBinary", qvhelpGetRegistryUserBinary, true, false, false},
      {"UserString", user_string, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.getter);
    char buffer[16];
    // A BOOL may be any nonzero number on success, so it is reduced to true or false before the
    // comparison.
    EXPECT_EQ(c.get("\\Test", "Binary", buffer, sizeof buffer) != FALSE, c.binary);
    EXPECT_EQ(c.get("\\Test", "DWord", buffer, sizeof buffer) != FALSE, c.dword);
    EXPECT_EQ(c.get("\\Test", "Text", buffer, sizeof buffer) != FALSE, c.text);
    EXPECT_FALSE(c.get("\\Test", "Missing", buffer, sizeof buffer));
    EXPECT_FALSE(c.get("\\Nowhere", "Text", buffer, sizeof buffer));
  }
}

TEST_F(ProductKey, FailedGetLeavesTheBufferAlone) {
  // An empty subkey means the product key itself.
  store(HKEY_LOCAL_MACHINE, "", "DWord", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
  store(HKEY_LOCAL_MACHINE, "", "Long", REG_BINARY, std::string(8, '\x07'));
  store(HKEY_LOCAL_MACHINE, "", "Five", REG_SZ, "hello");
  const struct {
    const char* name;
    bool text;
    // This is the size told to the getter. The real buffer is 16 bytes in each case, so a write
    // beyond the stated size would show up as well.
    DWORD size;
  } cases[] = {
      {"DWord", false, 8},  // another type
      {"Long", false, 4},   // too large
      {"Five", true, 5},    // no room for the NUL
      {"Five", true, 3},
      {"Missing", true, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    const BOOL ok = c.text ? qvhelpGetRegistryLocalString("", c.name, buffer, c.size)
                           : qvhelpGetRegistryLocalBinary("", c.name, buffer, c.size);
    EXPECT_FALSE(ok);
    // The whole buffer is compared, so even a partial copy or a lone terminator counts as a
    // failure.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  }
}

TEST_F(ProductKey, TextsAreStoredWithoutTheirNulAndReadBackTerminated) {
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\Test", "Five", "hello"));
  DWORD type = 0;
  // Only the five characters are stored, so a getter cannot count on finding a NUL in the data and
  // has to add one.
  EXPECT_EQ(stored_bytes(HKEY_LOCAL_MACHINE, "\\Test", "Five", &type), std::optional<std::string>("hello"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Six bytes are an exact fit for "hello" and its NUL. The fill with x makes sure the terminator
  // comes from the getter.
  char buffer[6];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(qvhelpGetRegistryLocalString("\\Test", "Five", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "hello");
}

TEST_F(ProductKey, BinarySettersWriteTheirBytes) {
  const BYTE record[3] = {9, 8, 7};
  ASSERT_TRUE(qvhelpSetRegistryUserBinary("\\Contactbook", "Record", record, sizeof record));
  DWORD type = 0;
  EXPECT_EQ(stored_bytes(HKEY_CURRENT_USER, "\\Contactbook", "Record", &type),
            std::optional<std::string>(std::string("\x09\x08\x07", 3)));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  BYTE back[8] = {};
  // Binary data needs no terminator, so three bytes fit a size of 3. A size of 2 fails instead of
  // returning the first two bytes.
  EXPECT_TRUE(qvhelpGetRegistryUserBinary("\\Contactbook", "Record", back, 3));
  EXPECT_FALSE(qvhelpGetRegistryUserBinary("\\Contactbook", "Record", back, 2));
  // A null pointer is accepted when the length is zero, and refused with a length of 4 or in place
  // of a text.
  ASSERT_TRUE(qvhelpSetRegistryLocalBinary("", "Zero", nullptr, 0));
  EXPECT_FALSE(qvhelpSetRegistryLocalBinary("", "Bad", nullptr, 4));
  EXPECT_FALSE(qvhelpSetRegistryLocalString("", "Bad", nullptr));
}

// "SOFTWARE\Varnex Corporation\Quorvane" is 36 characters; a product path holds at most 511.
TEST_F(ProductKey, OverlongProductPathsFailAndAreNeverCut) {
  // This part has 403 characters, which makes 439 with the product key in front; 72 more reach 511
  // and 73 more reach 512. Each component stays below the registry's own limit of 255 characters
  // for a key name, so it is the total length that decides.
  const std::string deep = "\\" + std::string(200, 'a') + "\\" + std::string(200, 'b') + "\\";
  const std::string fits = deep + std::string(72, 'c'), too_long = deep + std::string(73, 'c');
  EXPECT_TRUE(qvhelpSetRegistryLocalString(fits.c_str(), "V", "x"));
  EXPECT_FALSE(qvhelpSetRegistryLocalString(too_long.c_str(), "V", "x"));
  char buffer[8];
  EXPECT_TRUE(qvhelpGetRegistryLocalString(fits.c_str(), "V", buffer, sizeof buffer));
  // Cut to 511 characters, this path would be exactly the one stored above, and its "V" would be
  // found. The failure therefore proves that the path was not shortened.
  EXPECT_FALSE(qvhelpGetRegistryLocalString(too_long.c_str(), "V", buffer, sizeof buffer));
}

TEST_F(ProductKey, AnyRootGetterAndSetter) {
  ASSERT_TRUE(qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Key", "Path", "C:\\X"));
  char buffer[8] = "";
  ASSERT_TRUE(qvhelpGetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Key", "Path", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\X");
  // "C:\X" has four characters and needs a fifth byte for its NUL.
  EXPECT_FALSE(qvhelpGetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Key", "Path", buffer, 4));
  EXPECT_FALSE(qvhelpGetRegistryString(HKEY_CURRENT_USER, "SOFTWARE\\Other\\Key", "Path", buffer, sizeof buffer));
}

TEST_F(ProductKey, SubKeyTestLeavesTheCallersHandleOpen) {
  // Storing a value creates the "Features" key that the checks below look for.
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\Features", "X", "1"));
  HKEY product = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &product), ERROR_SUCCESS);
  EXPECT_TRUE(qvhelpRegistrySubKeyExists(product, "Features"));
  EXPECT_FALSE(qvhelpRegistrySubKeyExists(product, "Missing"));
  char name[32];
  // Enumerating through the same handle works only if the two checks before it left the handle
  // open. KEY_READ includes the right to enumerate that this call needs.
  EXPECT_EQ(RegEnumKeyA(product, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Features");
  RegCloseKey(product);
}

TEST_F(ProductKey, RunOnceCommandIsStoredForTheUser) {
  ASSERT_TRUE(qvhelpSetupRunOnce("Quorvane", "C:\\QUORVANE\\SETUP.EXE /finish"));
  char buffer[64];
  // The RunOnce key lies outside the product key, so the command is read back with the getter that
  // takes a root and a full path.
  ASSERT_TRUE(qvhelpGetRegistryString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                      "Quorvane", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\QUORVANE\\SETUP.EXE /finish");
}

}  // namespace
}  // namespace qvhelp::test
