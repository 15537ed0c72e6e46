// The module file reader: what the builder writes reads back, and damaged files are refused.
#include "resources/module_format.h"

#include <gtest/gtest.h>

#include <functional>

#include "resources/module_builder.h"

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Field offsets of entry record i.
std::size_t record(std::size_t i) { return 16 + 20 * i; }
// Type, name, offset and size take four bytes each, language and the reserved field two each,
// which gives the 20-byte record.
constexpr std::size_t kType = 0, kName = 4, kLang = 8, kReserved = 10, kOffset = 12, kSize = 16;

// Reads little-endian. The top byte is widened before the shift because a byte of 0x80 or more, as
// in a name reference, would otherwise be shifted into the sign bit of an int.
std::uint32_t get_u32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// Overwrites four bytes in place, lowest first. The vector does not grow, so at + 3 must lie
// inside it.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An rcdata resource by ordinal and a named resource of a named type.
Bytes two_entry_module() {
  // The damage cases rely on this order and these sizes: record 0 refers to ordinals only, record
  // 1 refers to two names and holds three bytes.
  return ModuleBuilder()
      .add_rcdata(7, Bytes{1, 2, 3, 4})
      .add_raw(u"SKIN", u"Default", 0x0407, Bytes{5, 6, 7})
      .to_bytes();
}

TEST(ModuleFormat, ReadsBackWhatTheBuilderWrites) {
  Bytes bytes = two_entry_module();
  auto entries = parse_module(bytes);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].type, ResourceId(kTypeRcdata));
  EXPECT_EQ((*entries)[0].name, ResourceId(7));
  EXPECT_EQ((*entries)[0].language, kDefaultResourceLanguage);
  EXPECT_EQ(Bytes((*entries)[0].data.begin(), (*entries)[0].data.end()), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ((*entries)[1].type, ResourceId(u"SKIN"));
  EXPECT_EQ((*entries)[1].name, ResourceId(u"Default"));
  EXPECT_EQ((*entries)[1].language, 0x0407);
  EXPECT_EQ(Bytes((*entries)[1].data.begin(), (*entries)[1].data.end()), (Bytes{5, 6, 7}));
  // The second record starts after the 16-byte header and one 20-byte record, at byte 36.
  EXPECT_EQ((*entries)[1].record_offset, record(1));
}

TEST(ModuleFormat, EmptyModuleIsValid) {
  auto entries = parse_module(ModuleBuilder().to_bytes());
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST(ModuleFormat, RejectsEveryTruncation) {
  Bytes bytes = two_entry_module();
  // The cuts fall in the header, the table, the names and the data in turn. Even losing only the
  // final data byte must be noticed.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(parse_module(std::span(bytes).first(n))) << "length " << n;
  }
}

TEST(ModuleFormat, RejectsHostileFields) {
  const Bytes good = two_entry_module();
  // The top bit marks the field as a name reference. Clearing it leaves the file offset of the
  // "SKIN" record, which starts with a two-byte length followed by the UTF-16 units.
  const std::uint32_t name_of_skin = get_u32(good, record(1) + kType) & 0x7FFFFFFF;
  struct Case {
    const char* what;
    // Edits a fresh copy of the good module. Each case introduces a single kind of fault, so a
    // refusal can be traced to it.
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"signature", [](Bytes& b) { b[0] = 'X'; }},
      {"version", [](Bytes& b) { b[8] = 2; }},
      {"header reserved", [](Bytes& b) { b[10] = 1; }},
      {"huge count", [](Bytes& b) { put_u32(b, 12, 0xFFFFFFFF); }},
      {"count one too many", [](Bytes& b) { put_u32(b, 12, 3); }},
      {"record reserved", [](Bytes& b) { b[record(0) + kReserved] = 1; }},
      {"ordinal 0", [](Bytes& b) { put_u32(b, record(0) + kName, 0); }},
      {"ordinal above 0xFFFF", [](Bytes& b) { put_u32(b, record(0) + kType, 0x10000); }},
      {"data past the end", [](Bytes& b) { put_u32(b, record(0) + kOffset, static_cast<std::uint32_t>(b.size())); }},
      {"size past the end", [](Bytes& b) { put_u32(b, record(1) + kSize, 4); }},
      {"offset and size wrap", [](Bytes& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which lies inside the file. A bounds check
         // on the wrapped sum would accept this block.
         put_u32(b, record(0) + kOffset, 0xFFFFFFF0);
         put_u32(b, record(0) + kSize, 0x20);
       }},
      {"data over the table", [](Bytes& b) { put_u32(b, record(0) + kOffset, 8); }},
      {"data blocks overlap", [](Bytes& b) { put_u32(b, record(1) + kOffset, get_u32(b, record(0) + kOffset) + 2); }},
      {"data over a name", [name_of_skin](Bytes& b) { put_u32(b, record(0) + kOffset, name_of_skin); }},
      {"name past the end", [](Bytes& b) { put_u32(b, record(1) + kName, 0x80000000u | static_cast<std::uint32_t>(b.size())); }},
      {"name in the table", [](Bytes& b) { put_u32(b, record(1) + kName, 0x80000000u | 16); }},
      {"name longer than the file", [name_of_skin](Bytes& b) { b[name_of_skin] = 0xFF; b[name_of_skin + 1] = 0xFF; }},
      {"empty name", [name_of_skin](Bytes& b) { b[name_of_skin] = 0; b[name_of_skin + 1] = 0; }},
      {"NUL in a name", [name_of_skin](Bytes& b) { b[name_of_skin + 2] = 0; b[name_of_skin + 3] = 0; }},
      // "SKIN" grows by one unit into the length word of "Default", the record after it.
      {"names overlap", [name_of_skin](Bytes& b) { b[name_of_skin] = 5; }},
  };
  // If the undamaged module were refused, all the cases below would pass without testing anything.
  ASSERT_TRUE(parse_module(good));
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(parse_module(bytes)) << c.what;
  }
}

// A table whose count was lowered still reads as a table, but the lost records lie between it and
// the names, and the lost resources' bytes after the last one it claims: such a module is refused,
// named for the bytes no resource claims, never read with its last resources gone.
TEST(ModuleFormat, RefusesATableThatLostEntries) {
  struct Case {
    const char* what;
    Bytes module;
  };
  // Forty bytes are more than alignment to a multiple of 8 can leave, so losing this resource
  // cannot pass for padding.
  const Bytes bitmapish(40, 0x11);
  const Case modules[] = {
      {"ordinals only", ModuleBuilder().add_rcdata(1, Bytes{1, 2, 3}).add_rcdata(2, Bytes(24, 9)).add_rcdata(3, bitmapish).to_bytes()},
      {"named", ModuleBuilder().add_raw(u"SKIN", u"A", 0, Bytes{1}).add_raw(u"SKIN", u"B", 0, Bytes(16, 2))
                    .add_rcdata(9, bitmapish).to_bytes()},
      {"last one empty", ModuleBuilder().add_rcdata(1, Bytes(13, 1)).add_rcdata(2, Bytes(5, 2)).add_rcdata(3, Bytes{}).to_bytes()},
  };
  for (const Case& c : modules) {
    ASSERT_TRUE(parse_module(c.module)) << c.what;
    // Each module has three entries, so all of these counts are too low. With count 0 the table
    // claims nothing, and everything after the header is left over.
    for (std::uint32_t count : {2u, 1u, 0u}) {
      Bytes bytes = c.module;
      put_u32(bytes, 12, count);
      std::string problem;
      EXPECT_FALSE(parse_module(bytes, &problem)) << c.what << ", count " << count;
      // The message must quote the lowered count from the header, which shows that the module was
      // refused for its unclaimed bytes and not for some other fault.
      EXPECT_NE(problem.find("belong to none of its " + std::to_string(count) + " resources"), std::string::npos)
          << c.what << ", count " << count << ": " << problem;
    }
  }
}

// The writer's padding (up to the next multiple of 8, also after an empty last resource) is no
// sign of lost entries: every size of resource reads back, whatever lies around it.
TEST(ModuleFormat, ThePaddingTheWriterLeavesIsNoDamage) {
  // Sizes 0 to 9 cover all remainders modulo 8 and go past the first multiple of 8. The empty
  // third resource makes the file end in a block without bytes of its own.
  for (std::size_t first = 0; first <= 9; ++first) {
    for (std::size_t last = 0; last <= 9; ++last) {
      const Bytes bytes = ModuleBuilder()
                              .add_raw(u"SKIN", u"X", 0, Bytes(first, 1))
                              .add_rcdata(2, Bytes(last, 2))
                              .add_rcdata(3, Bytes{})
                              .to_bytes();
      std::string problem;
      EXPECT_TRUE(parse_module(bytes, &problem)) << first << ", " << last << ": " << problem;
    }
  }
}

TEST(ModuleFormat, EntriesMayShareANameRecord) {
  Bytes bytes = ModuleBuilder()
                    .add_raw(u"SKIN", u"A", 0, Bytes{1})
                    .add_raw(u"SKIN", u"B", 0, Bytes{2})
                    .to_bytes();
  // Equal type fields mean that "SKIN" is stored once and referenced twice. The reader's overlap
  // check must allow this, while still refusing records that overlap only in part.
  EXPECT_EQ(get_u32(bytes, record(0) + kType), get_u32(bytes, record(1) + kType));
  EXPECT_TRUE(parse_module(bytes));
}

TEST(ModuleFormat, WriterRefusesWhatCannotBeStored) {
  // The first three expressions run through to_bytes, so the refusal may come from the add call or
  // from the writing.
  EXPECT_THROW(ModuleBuilder().add_rcdata(0, Bytes{1}).to_bytes(), std::invalid_argument);
  EXPECT_THROW(ModuleBuilder().add_raw(u"", 1, 0, {}).to_bytes(), std::invalid_argument);
  EXPECT_THROW(ModuleBuilder().add_raw(std::u16string(u"A\0B", 3), 1, 0, {}).to_bytes(), std::invalid_argument);
  // From here on to_bytes is not called: the add call itself must throw. The script compiler
  // depends on that to report a duplicate at the line of the second statement.
  EXPECT_THROW(ModuleBuilder().add_rcdata(1, Bytes{1}).add_rcdata(1, Bytes{2}), std::invalid_argument);
  EXPECT_THROW(ModuleBuilder().add_string(5, u"a").add_string(5, u"b"), std::invalid_argument);
  EXPECT_THROW(ModuleBuilder().add_string(0x10000, u"a"), std::invalid_argument);
  // Four bytes are fewer than the 14-byte file header that a .bmp starts with.
  EXPECT_THROW(ModuleBuilder().add_bitmap(1, Bytes{'B', 'M', 0, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace qv::resources
