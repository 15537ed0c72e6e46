// rescomp: the sample script compiled by the build reads back as the dialogs, menu, strings and
// bitmap it describes; faults in scripts are reported with their line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <iterator>
#include <sys/wait.h>

#include "module_handle.h"
#include "resources/accelerators_icons.h"
#include "resources/dialog_template.h"
#include "resources/lookup.h"
#include "resources/menu_template.h"
#include "resources/resources.h"
#include "script_compiler.h"
#include "temp_root.h"

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::test::ModuleHandle;

// Windows style values the expectations are written in.
constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000, WS_SYSMENU = 0x00080000, WS_TABSTOP = 0x00010000;
// DS_SETFONT appears in the expected styles because the compiler sets it for each dialog that has
// a font statement.
constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_CONTROL = 0x400;

// Takes its arguments in the order of a script's control line. Extended style, help id and
// creation data keep their defaults; callers set them through items.back() right after the push.
DialogItem item(NameOrOrdinal cls, DWORD id, NameOrOrdinal title, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style) {
  DialogItem i;
  i.window_class = std::move(cls);
  i.id = id;
  i.title = std::move(title);
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  i.style = style;
  return i;
}

// Dialog 2001 of the sample script, in the plain layout. The test compares whole templates, so
// script and expectation have to change together.
DialogTemplate expected_export_step() {
  DialogTemplate d;
  d.style = WS_CHILD | DS_CONTROL | WS_VISIBLE | DS_SETFONT;
  d.cx = 220;
  d.cy = 120;
  d.title = u"Export step";
  // The compiler refuses weight, italic and charset in a plain dialog, so 0, false and 1 do not
  // come from the script.
  d.font = DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // 0xFFFF is what control id -1 becomes in a plain dialog, where ids have 16 bits.
  d.items.push_back(item(NameOrOrdinal::of(0x82), 0xFFFF, NameOrOrdinal::of(u"&Name:"), 7, 9, 40, 8, child));
  d.items.push_back(item(NameOrOrdinal::of(0x81), 1001, NameOrOrdinal::of(u""), 50, 7, 120, 14,
                         child | 0x80 /*ES_AUTOHSCROLL*/ | WS_TABSTOP | WS_BORDER));
  d.items.back().exstyle = 0x200;  // WS_EX_CLIENTEDGE
  d.items.push_back(item(NameOrOrdinal::of(u"SysTreeView32"), 1002, NameOrOrdinal::of(u""), 7, 25, 100, 60,
                         child | 0x2 /*TVS_HASLINES*/ | 0x1 /*TVS_HASBUTTONS*/ | WS_TABSTOP));
  // WS_VISIBLE is absent here. Controls start out with it, so the script has to remove it with a
  // "not" term.
  d.items.push_back(item(NameOrOrdinal::of(u"SysListView32"), 1003, NameOrOrdinal::of(u""), 110, 25, 100, 60,
                         WS_CHILD | 0x1 /*LVS_REPORT*/));
  d.items.back().creation_data = {1, 2, 3, 4, 5, 6};
  d.items.push_back(item(NameOrOrdinal::of(u"msctls_progress32"), 1004, NameOrOrdinal::of(u""), 7, 90, 200, 8, child));
  // The negative x checks that coordinates keep their sign through the 16-bit field.
  d.items.push_back(item(NameOrOrdinal::of(0x80), 1, NameOrOrdinal::of(u"OK"), -5, 100, 50, 14,
                         child | 0x1 /*BS_DEFPUSHBUTTON*/ | WS_TABSTOP));
  d.items.push_back(item(NameOrOrdinal::of(0x85), 2005, NameOrOrdinal::of(u""), 60, 100, 50, 40,
                         child | 0x3 /*CBS_DROPDOWNLIST*/));
  return d;
}

// The extended counterpart. It covers what a plain dialog cannot hold: help ids on the dialog and
// on a control, and a font with weight, italic and charset.
DialogTemplate expected_options() {
  DialogTemplate d;
  d.extended = true;
  d.help_id = 77;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  d.exstyle = 0x400;  // WS_EX_CONTEXTHELP
  d.x = 10;
  d.y = 20;
  d.cx = 180;
  d.cy = 90;
  d.menu = NameOrOrdinal::of(300);
  d.title = u"Options";
  d.font = DialogFont{9, 700, true, 0, u"Segoe UI"};
  // RICHEDIT is not one of the predefined classes, so it is stored by name, while the list box
  // below is stored as ordinal 0x83.
  d.items.push_back(item(NameOrOrdinal::of(u"RICHEDIT"), 3001, NameOrOrdinal::of(u"Rich"), 5, 5, 100, 40,
                         WS_CHILD | WS_VISIBLE | 0x4 /*ES_MULTILINE*/));
  d.items.back().help_id = 5;
  d.items.push_back(item(NameOrOrdinal::of(0x83), 3002, NameOrOrdinal::of(u""), 5, 50, 100, 30,
                         WS_CHILD | WS_VISIBLE | 0x3 /*LBS_NOTIFY|LBS_SORT*/ | WS_VSCROLL | WS_BORDER));
  return d;
}

// Menu 300 of the sample, the one the options dialog refers to. End flags are not listed, since
// they belong to the byte layout and not to the items.
MenuTemplate expected_main_menu() {
  return MenuTemplate{{
      MenuItem::submenu(u"&File", {MenuItem::command(u"&Open...", 40001), MenuItem::separator(),
                                   MenuItem::command(u"E&xit", 40002, kMenuGrayed)}),
      MenuItem::submenu(u"&View", {MenuItem::submenu(u"&Icons", {MenuItem::command(u"&Small", 40010, kMenuChecked),
                                                                 MenuItem::command(u"&Large", 40011)})}),
      MenuItem::command(u"&Help", 9, kMenuHelp),
  }};
}

// Yields an empty vector when the file cannot be opened, so callers must check the size before
// they skip a header.
Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the span because std::span has no operator== for the comparisons below.
Bytes as_bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

// Loads the module the build made from the sample script. Members are destroyed in reverse order,
// so the module is freed while root_ still exists. A failed load leaves a null handle, which is
// why each test asserts on it first.
class CompiledSample : public ::testing::Test {
 protected:
  qv::test::TempRoot root_;
  ModuleHandle module_{LoadLibraryA(QV_SAMPLE_MODULE)};
};

TEST_F(CompiledSample, DialogsParseBackAsWritten) {
  ASSERT_TRUE(module_.get());
  auto step = parse_dialog_template(find(module_.get(), RT_DIALOG, MAKEINTRESOURCE(2001)));
  ASSERT_TRUE(step);
  EXPECT_EQ(*step, expected_export_step());
  auto options = parse_dialog_template(find(module_.get(), RT_DIALOG, "options"));
  ASSERT_TRUE(options);
  EXPECT_EQ(*options, expected_options());
}

TEST_F(CompiledSample, MenuParsesBackAsWritten) {
  ASSERT_TRUE(module_.get());
  auto menu = parse_menu_template(find(module_.get(), RT_MENU, MAKEINTRESOURCE(300)));
  ASSERT_TRUE(menu);
  EXPECT_EQ(*menu, expected_main_menu());
}

TEST_F(CompiledSample, StringsBitmapAndData) {
  ASSERT_TRUE(module_.get());
  // Windows stores strings in blocks of 16, so 15 is the last slot of one block and 16 the first
  // of the next. The later entries check escapes, a conversion from UTF-8 to the ANSI code page,
  // and a # inside quotes.
  const std::pair<UINT, const char*> strings[] = {
      {15, "fifteen"},
      {16, "sixteen"},
      {17, "seventeen"},
      {950, "No \"dialable\"\tcharacters\\here\n"},
      {951, "Caf\xE9 # not a comment"},
  };
  for (auto [id, text] : strings) {
    char buffer[64];
    // The returned length leaves out the terminating NUL.
    EXPECT_EQ(LoadStringA(module_.get(), id, buffer, sizeof buffer), static_cast<int>(std::strlen(text)));
    EXPECT_STREQ(buffer, text);
  }
  Bytes bmp = file_bytes(QV_SAMPLE_SCRIPT_DIR "/two_by_two.bmp");
  // A bitmap resource omits the 14-byte file header. The assertion keeps begin() + 14 inside the
  // vector.
  ASSERT_GT(bmp.size(), 14u);
  EXPECT_EQ(as_bytes(find(module_.get(), RT_BITMAP, MAKEINTRESOURCE(400))), Bytes(bmp.begin() + 14, bmp.end()));
  EXPECT_EQ(as_bytes(find(module_.get(), RT_RCDATA, MAKEINTRESOURCE(500))), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  // Text data is stored as its plain bytes after escapes are resolved, without a terminator.
  EXPECT_EQ(as_bytes(find(module_.get(), RT_RCDATA, "GREETING")), (Bytes{'h', 'i', '\n'}));
}

TEST_F(CompiledSample, AcceleratorsAndIcon) {
  ASSERT_TRUE(module_.get());
  // Entries are listed as flags, key, command. "^P" gives 0x50 & 0x1F = 0x10; Ctrl+Shift+P has
  // flags 1 + 4 + 8 = 0x0D; Alt+Delete has 1 + 2 + 0x10 = 0x13.
  auto table = parse_accelerator_table(find(module_.get(), RT_ACCELERATOR, MAKEINTRESOURCE(600)));
  ASSERT_TRUE(table);
  // Ctrl+P as a character; Ctrl+Shift+P, F1 and Alt+Delete as keys (VIRTKEY 1, NOINVERT 2,
  // SHIFT 4, CONTROL 8, ALT 0x10).
  EXPECT_EQ(*table, (std::vector<Accelerator>{{0x00, 0x10, 40001}, {0x0D, 'P', 40100}, {0x01, 0x70, 40101},
                                               {0x13, 0x2E, 40102}}));
  auto group = parse_group_icon(find(module_.get(), RT_GROUP_ICON, MAKEINTRESOURCE(700)));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 1u);
  // The final 1 is the id of the RT_ICON resource holding the image, which is looked up below.
  EXPECT_EQ((*group)[0], (IconEntry{2, 2, 0, 1, 32, 64, 1}));
  const Bytes ico = file_bytes(QV_SAMPLE_SCRIPT_DIR "/two_by_two.ico");
  // A 6-byte directory and one 16-byte entry make 22 bytes; the remaining 64 are the image, stored
  // unchanged.
  ASSERT_EQ(ico.size(), 22u + 64u);
  EXPECT_EQ(as_bytes(find(module_.get(), RT_ICON, MAKEINTRESOURCE(1))), Bytes(ico.begin() + 22, ico.end()));
}

TEST(Rescomp, ReportsTheLineOfEachFault) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  };
  // A block that is empty or never closed is reported at the line that opened it, a bad line
  // inside a block at its own number. The file cases use sample.rsc because it exists and can be
  // read but has the wrong format.
  const Case cases[] = {
      {"string 1 \"unterminated", 1, "unterminated string"},
      {"# comment\n\nbogus 1", 3, "unknown statement"},
      {"string 1 \"a\\q\"", 1, "unknown escape"},
      {"string 1 \"\xFF\"", 1, "not valid UTF-8"},
      {"string 1 \"a\"\nstring 1 \"b\"", 2, "twice"},
      {"string NOPE \"x\"", 1, "unknown name 'NOPE'"},
      {"string 1 \"a\" extra", 1, "unexpected 'extra'"},
      {"define A 1\ndefine A 2", 2, "already defined"},
      {"define WS_CHILD 1", 1, "already defined"},
      {"dialog 1 0 0 10 10\n  control BUTTON 1 \"\" 0 0 1 1\n", 1, "dialog without end"},
      {"dialog 1 0 0 40000 10\nend", 1, "cx out of range"},
      {"dialog 1 0 0 10 10\n  style DS_SETFONT\nend", 1, "DS_SETFONT without a font"},
      {"dialog 1 0 0 10 10\n  font 8 \"A\" 700 0 0\nend", 2, "extended"},
      {"dialog 1 0 0 10 10\n  control BUTTON 70000 \"\" 0 0 1 1\nend", 2, "control id out of range"},
      {"dialog 1 0 0 10 10\n  control NOSUCH 1 \"\" 0 0 1 1\nend", 2, "unknown class"},
      {"dialog 1 0 0 10 10\n  control BUTTON 1 \"\" 0 0 1 1 color 3\nend", 2, "unknown control option"},
      {"menu 1\nend", 1, "empty menu"},
      {"menu 1\n  popup \"x\"\n  end\nend", 2, "empty popup"},
      {"menu 1\n  item \"x\" 1 0x10\nend", 2, "invalid menu flags"},
      {"menu 1\n  popup \"x\"\n    item \"y\" 2\nend", 1, "menu without end"},
      {"bitmap 1 \"missing.bmp\"", 1, "cannot read"},
      {"bitmap 1 \"sample.rsc\"", 1, "not a .bmp file"},
      {"rcdata 1 hex \"abc\"", 1, "two digits"},
      {"rcdata 0 hex \"ab\"", 1, "resource id out of range"},
      {"icon 1 \"sample.rsc\"", 1, "not a .ico file"},
      {"accelerators 1\nend", 1, "empty accelerators"},
      {"accelerators 1\n  key \"ab\" 5\nend", 2, "one character"},
      {"accelerators 1\n  key \"a\" 5 CONTROL\nend", 2, "need VIRTKEY"},
      {"accelerators 1\n  key VK_F1 5 VIRTKEY LOUD\nend", 2, "unknown accelerator flag"},
      {"accelerators 1\n  key \"^A\" 5 VIRTKEY\nend", 2, "not VIRTKEY"},
      {"accelerators 1\n  key VK_F1 5 VIRTKEY\n", 1, "accelerators without end"},
  };
  for (const Case& c : cases) {
    try {
      // A script that compiles is a failure as well. Any exception other than CompileError escapes
      // the loop and fails the test.
      script::compile_script(c.script, QV_SAMPLE_SCRIPT_DIR);
      ADD_FAILURE() << "compiled: " << c.script;
    } catch (const script::CompileError& e) {
      EXPECT_EQ(e.line(), c.line) << c.script;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.script << " gave: " << e.what();
    }
  }
}

// Runs rescomp; returns its exit status and what it wrote to standard error.
std::pair<int, std::string> run_rescomp(const std::filesystem::path& script, const std::filesystem::path& output) {
  // popen captures standard output only, so 2>&1 sends the error text into the same pipe. The
  // single quotes keep paths with spaces in one argument.
  std::string command = std::string(QV_RESCOMP) + " '" + script.string() + "' -o '" + output.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  std::array<char, 256> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) text.append(chunk.data(), n);
  // pclose waits for the tool and returns a wait status, not the exit code. A tool ended by a
  // signal gives -1, which matches neither expected result.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(Rescomp, ToolWritesTheModuleOrReportsFileAndLine) {
  qv::test::TempRoot root;
  std::filesystem::path good = root.path() / "good.rsc";
  std::filesystem::path bad = root.path() / "bad.rsc";
  qv::test::write_file(good, "string 7 \"seven\"\n");
  // The first line is valid, so the fault is met after a string has already been added. That makes
  // the missing output file below a real check.
  qv::test::write_file(bad, "string 7 \"seven\"\nstring x\n");

  auto [good_status, good_text] = run_rescomp(good, root.path() / "good.dll");
  EXPECT_EQ(good_status, 0) << good_text;
  // Declared after root, so the module is freed before root is destroyed.
  ModuleHandle module(LoadLibraryA((root.path() / "good.dll").c_str()));
  char buffer[16];
  EXPECT_EQ(LoadStringA(module.get(), 7, buffer, sizeof buffer), 5);

  auto [bad_status, bad_text] = run_rescomp(bad, root.path() / "bad.dll");
  // Status 1 means a fault in the script; wrong usage would give 2.
  EXPECT_EQ(bad_status, 1);
  EXPECT_NE(bad_text.find("bad.rsc:2: error: "), std::string::npos) << bad_text;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "bad.dll"));
}

}  // namespace
}  // namespace qv::resources
