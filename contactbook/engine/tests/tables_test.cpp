// The three tables: where they lie, their descriptors byte for byte, and open-or-create.
#include "contactbook/tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "qvhelp/qvhelp.h"

namespace contactbook::test {
namespace {

using qv::contactbook::TablePath;

class Tables : public EngineTest {};

TEST_F(Tables, LocateByValueOrDefaultDirectory) {
  struct Case {
    const char* value;        // "Address Database", nullptr: none
    const char* default_dir;  // "DefaultDir"
    const char* path;
  } cases[] = {
      {"C:\\DATA\\ADDRESS.DBF", "C:\\DB", "C:\\DATA\\ADDRESS"},
      {nullptr, "C:\\DB", "C:\\DB\\ADDRESS"},
      {"X.DB", "C:\\DB\\", "C:\\DB\\ADDRESS"},
      {"", "C:\\DB\\", "C:\\DB\\ADDRESS"},
  };
  for (const Case& c : cases) {
    qvhelpSetRegistryLocalString("", "DefaultDir", c.default_dir);
    qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", c.value ? c.value : "");
    EXPECT_EQ(TablePath("Address Database", "ADDRESS"), c.path) << (c.value ? c.value : "(none)");
  }
}

// The descriptor bytes of a field as the file format fixes them.
std::string Descriptor(const char* name, char type, int width, bool tagged) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::strlen(name));
  d[11] = type;
  d[16] = static_cast<char>(width);
  d[31] = tagged ? 1 : 0;
  return d;
}

std::string Descriptors(const std::filesystem::path& dbf, std::size_t fields) {
  return qv::test::read_file(dbf).substr(32, fields * 32);
}

TEST_F(Tables, CreatedWithExactDescriptors) {
  qv::xbase::Context context;
  ADDRESS address;
  GROUPINF groupinf;
  GROUPDAT groupdat;
  ASSERT_EQ(address.Open(context), 0);
  ASSERT_EQ(groupinf.Open(context), 0);
  ASSERT_EQ(groupdat.Open(context), 0);
  EXPECT_TRUE(address.NOTES.valid());
  EXPECT_TRUE(address.TAG_DEFNT_STR.valid());
  EXPECT_EQ(address.data.tag_count(), 21);
  address.Close();
  groupinf.Close();
  groupdat.Close();

  std::string expected;
#define EXPECTED_DESCRIPTOR(name, type, width, tag) expected += Descriptor(#name, type, width, tag);
  CONTACTBOOK_ADDRESS_FIELDS(EXPECTED_DESCRIPTOR)
#undef EXPECTED_DESCRIPTOR
  EXPECT_EQ(Descriptors(native("C:\\QVDATA\\ADDRESS.DBF"), 108), expected);
  EXPECT_EQ(Descriptors(native("C:\\QVDATA\\GROUPINF.DBF"), 2),
            Descriptor("GROUP_NAME", 'C', 35, false) + Descriptor("GROUP_ID", 'N', 20, true));
  EXPECT_EQ(Descriptors(native("C:\\QVDATA\\GROUPDAT.DBF"), 2),
            Descriptor("GROUP_ID", 'N', 20, true) + Descriptor("PERSON_ID", 'N', 20, true));
}

TEST_F(Tables, RebuildsMissingIndexKeepingRows) {
  {
    qv::xbase::Context context;
    ADDRESS address;
    ASSERT_EQ(address.Open(context), 0);
    for (int id : {7, 3}) {
      address.data.append_start();
      address.PERSON_ID.assign_long(id);
      address.LAST_NAME.assign("Row");
      ASSERT_EQ(address.data.append(), 0);
    }
    address.Close();
  }
  std::filesystem::remove(native("C:\\QVDATA\\ADDRESS.MDX"));
  qv::xbase::Context context;
  ADDRESS address;
  ASSERT_EQ(address.Open(context), 0);
  EXPECT_EQ(address.data.tag_count(), 21);
  EXPECT_EQ(address.data.record_count(), 2u);
  address.data.select_tag(address.TAG_PERSON_ID);
  ASSERT_EQ(address.data.top(), 0);
  EXPECT_EQ(address.PERSON_ID.as_long(), 3);
}

}  // namespace
}  // namespace contactbook::test
