// The registration record: its bytes, its permissions, and a file that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fax_client_fixture.h"
#include "faxutil/fax_driver.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Pellam Development Corp\\User Registration";

class FaxRegistration : public qv::test::FaxClientTest {
 protected:
  std::filesystem::path record() const { return root_.drive_c() / "windows" / "QVREG.DAT"; }
  static void set(const char* name, const char* value) {
    ASSERT_TRUE(qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, kKey, name, value));
  }
};

TEST_F(FaxRegistration, WithoutDetailsOnlyTheTabsAndTheText) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {{"Host text", std::string(15, '\t') + "Host text\t\t"},
               {"", std::string(17, '\t')},
               {"two\tlines\r\nof text", std::string(15, '\t') + "two lines  of text\t\t"}};
  for (const Case& c : cases) {
    EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, c.text), 1);
    EXPECT_EQ(qv::test::read_file(record()), c.bytes) << c.text;
  }
}

TEST_F(FaxRegistration, DetailsInTheirFieldsOwnerOnly) {
  qv::test::write_file(record(), std::string(500, 'x'));  // replaced, not appended to
  ::chmod(record().c_str(), 0644);
  set("FirstName", "Ada");
  set("LastName", "Lovelace");
  set("Company", "Analytical\tEngines");
  set("City", "London");
  set("EmailAddress", "ada@example.org");
  EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, ""), 1);
  EXPECT_EQ(qv::test::read_file(record()),
            "Ada\t\tLovelace\tAnalytical Engines\t\t\tLondon\t\t\t\t\t\tada@example.org\t\t\t\t\t");
  struct stat st {};
  ASSERT_EQ(::stat(record().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FaxRegistration, FailureIsReported) {
  std::filesystem::remove_all(root_.drive_c() / "windows");
  EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, "text"), 0);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace
