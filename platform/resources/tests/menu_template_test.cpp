// Menu templates: Windows' byte layout exactly, round trips, and damaged bytes.
#include "resources/menu_template.h"

#include <gtest/gtest.h>

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Shared by the layout, header offset and damage tests. A change here also means new bytes in
// WritesWindowsLayout.
MenuTemplate file_menu() {
  return MenuTemplate{{
      MenuItem::submenu(u"F", {MenuItem::command(u"O", 1), MenuItem::separator()}),
      MenuItem::command(u"H", 2, kMenuHelp),
  }};
}

TEST(MenuTemplate, WritesWindowsLayout) {
  // No item above sets the end flag. The writer has to derive it from position, so it lands on the
  // separator, last in its popup, and on "H", last at the top level. A popup stores no command id,
  // so its text follows the flags word directly.
  Bytes expected = {
      0x00, 0x00, 0x00, 0x00,                          // version 0, offset 0
      0x10, 0x00, 'F', 0, 0, 0,                        // MF_POPUP "F"
      0x00, 0x00, 0x01, 0x00, 'O', 0, 0, 0,            // "O", id 1
      0x80, 0x00, 0x00, 0x00, 0, 0,                    // MF_END separator
      0x80, 0x40, 0x02, 0x00, 'H', 0, 0, 0,            // MF_END | MF_HELP "H", id 2
  };
  EXPECT_EQ(write_menu_template(file_menu()), expected);
}

TEST(MenuTemplate, ParsesBackWhatItWrites) {
  MenuTemplate nested{{
      MenuItem::submenu(u"&File", {MenuItem::command(u"&Open", 100), MenuItem::separator(),
                                   MenuItem::command(u"E&xit", 101, kMenuGrayed)}),
      MenuItem::submenu(u"&View", {MenuItem::submenu(u"&Icons", {MenuItem::command(u"&Small", 200, kMenuChecked),
                                                                 MenuItem::command(u"&Large", 201)},
                                                     kMenuBreak)}),
      MenuItem::command(u"&Help", 9, kMenuHelp | kMenuDisabled),
  }};
  // The nested menu adds what file_menu lacks: a popup inside a popup, flags on both commands and
  // popups, and several items after a popup has closed.
  for (const MenuTemplate& m : {file_menu(), nested}) {
    auto parsed = parse_menu_template(write_menu_template(m));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, m);
  }
  // A separator is stored with id 0 and empty text, so the reader has to recognise it from those
  // bytes.
  auto parsed = parse_menu_template(write_menu_template(nested));
  EXPECT_TRUE(parsed->items[0].items[1].is_separator());
  EXPECT_FALSE(parsed->items[0].items[0].is_separator());
}

TEST(MenuTemplate, HonoursTheHeaderOffset) {
  Bytes bytes = write_menu_template(file_menu());
  // The low byte of the offset word. Offsets count from the end of the 4-byte header, so the first
  // item is now at byte 6.
  bytes[2] = 2;  // two bytes between the header and the first item
  bytes.insert(bytes.begin() + 4, {0xEE, 0xEE});
  auto parsed = parse_menu_template(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, file_menu());
}

TEST(MenuTemplate, RejectsDamagedBytes) {
  Bytes bytes = write_menu_template(file_menu());
  // Each proper prefix lacks at least part of the last item's terminator. The full length is left
  // out because it parses.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(parse_menu_template(std::span(bytes).first(n))) << "length " << n;
  }
  Bytes version = bytes;
  version[0] = 1;  // extended menus are not this layout
  EXPECT_FALSE(parse_menu_template(version));
  Bytes offset = bytes;
  // Offset 255 points far beyond the 32 bytes of this menu.
  offset[2] = 0xFF;
  EXPECT_FALSE(parse_menu_template(offset));

  // Popups opened one inside the other until the bytes run out, deeper than any menu nests.
  Bytes deep = {0, 0, 0, 0};
  // None of these popups carries the end flag, and each one's first child is the next popup.
  // Following them with unbounded recursion could use up the stack.
  for (int i = 0; i < 10000; ++i) deep.insert(deep.end(), {0x10, 0x00, 'P', 0, 0, 0});
  EXPECT_FALSE(parse_menu_template(deep));
}

TEST(MenuTemplate, AcceptsNestingUpToTheLimit) {
  MenuItem level = MenuItem::command(u"leaf", 1);
  // Each pass wraps the previous level, so the leaf ends up below exactly kMaxMenuDepth popups.
  // The last expectation adds one more and must be refused.
  for (int depth = 0; depth < kMaxMenuDepth; ++depth) level = MenuItem::submenu(u"p", {level});
  MenuTemplate deepest{{level}};
  auto parsed = parse_menu_template(write_menu_template(deepest));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, deepest);
  EXPECT_THROW(write_menu_template(MenuTemplate{{MenuItem::submenu(u"p", {level})}}), std::invalid_argument);
}

TEST(MenuTemplate, WriterRefusesWhatCannotBeStored) {
  // In order: no items at all, a popup with no last item to carry the end flag, the two flags the
  // writer sets itself, a NUL that would cut the text short, and a command holding children.
  const MenuTemplate refused[] = {
      MenuTemplate{},
      MenuTemplate{{MenuItem::submenu(u"empty", {})}},
      MenuTemplate{{MenuItem::command(u"x", 1, kMenuPopup)}},
      MenuTemplate{{MenuItem::command(u"x", 1, kMenuEnd)}},
      MenuTemplate{{MenuItem::command(std::u16string(u"a\0b", 3), 1)}},
      MenuTemplate{{MenuItem{0, 1, u"command with items", false, {MenuItem::command(u"c", 2)}}}},
  };
  for (const MenuTemplate& m : refused) EXPECT_THROW(write_menu_template(m), std::invalid_argument);
}

}  // namespace
}  // namespace qv::resources
