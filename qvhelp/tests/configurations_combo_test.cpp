// Configurations listed in a combo box.
#include <string>

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "registry/registry.h"
#include "user/controls.h"
#include "user/windows.h"

namespace qvhelp::test {
namespace {

// Fills a real combo box through qvhelpEnumConfigurations_ComboBox and compares its entries,
// joined by semicolons in list order, with the configurations in the registry. The box has no sort
// style, so the order seen is the one the function added them in. Each test gets a new box,
// destroyed with the fixture.
class ConfigurationsCombo : public QvhelpTest {
 protected:
  ConfigurationsCombo()
      : combo_(CreateWindowExA(0, "COMBOBOX", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr)) {}
  ~ConfigurationsCombo() override { DestroyWindow(combo_); }

  std::string items() {
    std::string out;
    const int count = static_cast<int>(SendMessageA(combo_, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // Room for the longest configuration name, 63 characters, and its NUL.
      char text[64] = "";
      SendMessageA(combo_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      out += std::string(text) + ";";
    }
    return out;
  }

  HWND combo_;
};

TEST_F(ConfigurationsCombo, ListsEveryConfiguration) {
  ASSERT_NE(combo_, nullptr);
  // Shows later that a successful listing replaces the old entries instead of adding to them.
  SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
  EXPECT_EQ(qvhelpEnumConfigurations_ComboBox(combo_), 0);  // no tree: untouched
  EXPECT_EQ(items(), "stale;");
  ASSERT_TRUE(qvhelpAddConfiguration("Office"));
  ASSERT_TRUE(qvhelpAddConfiguration("Home"));
  EXPECT_EQ(qvhelpEnumConfigurations_ComboBox(combo_), 2);
  EXPECT_EQ(items(), "Home;Office;");
}

TEST_F(ConfigurationsCombo, EmptyTreeGetsTheDefaultConfiguration) {
  install_product_resources();
  ASSERT_TRUE(qvhelpAddConfiguration("Home"));
  ASSERT_TRUE(qvhelpRemoveConfiguration("Home"));  // leaves "\Configurations" empty
  // The result stays 0 although the default is created and listed.
  EXPECT_EQ(qvhelpEnumConfigurations_ComboBox(combo_), 0);
  EXPECT_EQ(items(), "Default;");
  EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, "\\Configurations\\Default"));
}

}  // namespace
}  // namespace qvhelp::test
