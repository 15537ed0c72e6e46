// Test support for the call log.
#include "log_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "registry/registry.h"
#include "resources/module_builder.h"
#include "user/windows.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/msgbox.h"

namespace phonelog_test {

// Supplies call log tests with known records, expected bytes to compare against, and the
// surroundings a CCallLog is made in. Sample records can be laid out as a complete log file by
// LogFileBytes, put on disk with PutLog, and read back through LogBytes or Calls. The fixture's
// constructor prepares the rest: it writes the resource library, stores that file's path in the
// registry and creates the data directory. Changed strings and extra dialog templates reach the
// library only when SetStrings writes it again.
tagCLOGINFO SampleCall(const char* name) {
  tagCLOGINFO call;
  // LogFileBytes copies the record's raw memory, so unset fields, string tails and padding must be
  // zero for the bytes to be repeatable.
  std::memset(&call, 0, sizeof call);
  call.CallTime = 1700000000;
  // The four bytes all differ, so a shifted or byte-swapped field shows up in a comparison.
  call.Reserved1 = 0xA1A2A3A4;
  // In seconds this is 1 hour, 2 minutes and 5 seconds (3600 + 120 + 5), so no part is zero.
  call.Duration = 3725;
  call.Direction = 1;
  call.Result = 2;
  call.Reserved2 = 0xB1B2B3B4;
  call.Activities = 0x21;
  std::strcpy(call.TextA, "5551234");
  // A longer name is cut; the last byte stays zero from the memset and ends the string.
  std::strncpy(call.TextB, name, sizeof call.TextB - 1);
  std::strcpy(call.TextC, "Home");
  call.LineId = 3;
  std::strcpy(call.LineName, "Line 1");
  call.Reserved3 = 0xC1C2C3C4;
  return call;
}

tagCLOGACTIVITYINFO SampleActivity() {
  tagCLOGACTIVITYINFO activity;
  std::memset(&activity, 0, sizeof activity);
  activity.Kind = 1;
  activity.StartTime = 1700000000;
  activity.EndTime = 1700000060;
  // Must stay equal to EndTime minus StartTime.
  activity.Duration = 60;
  activity.Status = 1;
  return activity;
}

// Parses line by line, so quoted text cannot span lines. A missing file throws, as does a word
// that is neither quoted, fill, nor hex.
std::string Golden(std::string_view name) {
  const auto path = std::filesystem::path(PHONELOG_GOLDEN_DIR) / (std::string(name) + ".hex");
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no golden file " + path.string());
  std::string bytes, line;
  while (std::getline(in, line)) {
    // The cut is made before quotes are looked at, so a # inside quoted text also starts a
    // comment; write that byte as 23 instead.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    // Skipping blanks before testing for the end keeps blank lines and trailing spaces from
    // yielding an empty word.
    while (words >> std::ws && !words.eof()) {
      if (words.peek() == '"') {
        words.get();
        std::getline(words, word, '"');
        bytes += word;
      } else if (words >> word; word == "fill") {
        unsigned value = 0;
        size_t count = 0;
        // The fill value is hex but the count is decimal: "fill 00 16" appends sixteen zero bytes,
        // not twenty-two.
        words >> std::hex >> value >> std::dec >> count;
        bytes.append(count, static_cast<char>(value));
      } else {
        // The word was already read in the condition above, which also runs when the word is not
        // "fill".
        bytes += static_cast<char>(std::stoul(word, nullptr, 16));
      }
    }
  }
  return bytes;
}

namespace {

// Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void PutWord(std::string& out, unsigned w) {
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>(w >> 8);
}

void PutDword(std::string& out, unsigned d) {
  PutWord(out, d & 0xFFFF);
  PutWord(out, d >> 16);
}

// The log's objects with their tags: the index counter shared by classes and objects.
struct TagWriter {
  std::string& out;
  unsigned next = 1;
  unsigned call_class = 0, activity_class = 0;

  // A class's first object writes the full class description and takes two indexes, one for the
  // class and one for the object; later objects write only 0x8000 plus the class index and take
  // one. With two calls of one activity each, the call class is 1, its object 2, the activity
  // class 3, its object 4, and the second call is tagged 0x8001. Zero in cls means the class has
  // not been written yet, which is why counting starts at 1.
  void Object(unsigned& cls, const char* name) {
    if (cls) {
      PutWord(out, 0x8000 | cls);
    } else {
      PutWord(out, 0xFFFF);
      PutWord(out, 1);
      PutWord(out, static_cast<unsigned>(std::strlen(name)));
      out += name;
      cls = next++;
    }
    ++next;
  }
};

}  // namespace

// The length takes one byte up to 254, FF and a word up to 0xFFFD, and FF FFFF and a dword beyond.
// A text of 300 bytes starts FF 2C 01. 0xFFFE is kept out of the word form because MFC archives
// use it to mark Unicode strings.
std::string ArchiveString(const std::string& text) {
  std::string out;
  if (text.size() < 0xFF) {
    out += static_cast<char>(text.size());
  } else if (text.size() < 0xFFFE) {
    out += '\xFF';
    PutWord(out, static_cast<unsigned>(text.size()));
  } else {
    out += '\xFF';
    PutWord(out, 0xFFFF);
    PutDword(out, static_cast<unsigned>(text.size()));
  }
  return out + text;
}

std::string LogFileBytes(const std::vector<StoredCall>& calls) {
  std::string out;
  PutWord(out, 1);
  PutWord(out, 1);
  PutWord(out, static_cast<unsigned>(calls.size()));
  // One writer serves the whole file, since indexes run on from call to call; it appends to the
  // same string as the lines around it.
  TagWriter tags{out};
  for (const StoredCall& call : calls) {
    tags.Object(tags.call_class, "CCLogInfo");
    PutWord(out, 1);
    // The struct's memory layout is the file layout here, so changing its fields or packing
    // changes these bytes.
    out.append(reinterpret_cast<const char*>(&call.record), sizeof call.record);  // x86: little-endian
    out += ArchiveString(call.comments);
    PutWord(out, 1);
    PutWord(out, static_cast<unsigned>(call.activities.size()));
    for (const tagCLOGACTIVITYINFO& activity : call.activities) {
      tags.Object(tags.activity_class, "CCLogActivityInfo");
      PutWord(out, 1);
      out.append(reinterpret_cast<const char*>(&activity), sizeof activity);
    }
  }
  return out;
}

// Builds the file anew for each leading run of calls and takes its size. This works because a
// call's bytes depend only on the calls before it, and the count in the header is one word
// whatever its value.
std::vector<size_t> CallEnds(const std::vector<StoredCall>& calls) {
  std::vector<size_t> ends;
  for (size_t n = 1; n <= calls.size(); ++n) {
    std::vector<StoredCall> first(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(n));
    ends.push_back(LogFileBytes(first).size());
  }
  return ends;
}

namespace {

qv::resources::DialogTemplate PageTemplate(std::u16string caption, std::vector<int> edits) {
  qv::resources::DialogTemplate page;
  // DS_SETFONT says that the template carries font data, so it belongs with the font set below.
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 200;
  page.cy = 100;
  page.title = std::move(caption);
  page.font = qv::resources::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  SHORT y = 4;
  for (int id : edits) {
    qv::resources::DialogItem edit;
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
    edit.x = 4, edit.y = y, edit.cx = 180, edit.cy = 12;
    edit.id = static_cast<DWORD>(id);
    edit.window_class = qv::resources::NameOrOrdinal::of(WORD{0x81});
    edit.title = qv::resources::NameOrOrdinal::of(u"");
    page.items.push_back(edit);
    // Seven edits start at 4, 16 and so on to 76, and end at 88, inside the page height of 100.
    y = static_cast<SHORT>(y + 12);
  }
  return page;
}

}  // namespace

namespace {

// Adds WS_CHILD and WS_VISIBLE itself; callers pass only the styles beyond these.
qv::resources::DialogItem Item(DWORD id, WORD cls, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy, std::u16string text = u"") {
  qv::resources::DialogItem item;
  item.id = id;
  item.window_class = qv::resources::NameOrOrdinal::of(cls);
  item.title = qv::resources::NameOrOrdinal::of(std::move(text));
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy;
  return item;
}

// Dialog templates name the predefined window classes by these ordinals.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kCombo = 0x85;

}  // namespace

void AddExportTemplates(qv::resources::ModuleBuilder& builder) {
  qv::resources::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  dialog.font = qv::resources::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  dialog.title = u"Export";
  dialog.cx = 260, dialog.cy = 150;
  dialog.items = {Item(1106, kStatic, 0, 7, 7, 246, 112),
                  Item(1360, kButton, WS_TABSTOP, 49, 129, 50, 14, u"Back"),
                  Item(1104, kButton, WS_TABSTOP, 99, 129, 50, 14, u"Next"),
                  Item(1105, kButton, WS_TABSTOP, 153, 129, 50, 14, u"Finish"),
                  Item(IDCANCEL, kButton, WS_TABSTOP, 205, 129, 50, 14, u"Cancel")};
  builder.add_dialog(qv::resources::ResourceId(WORD{127}), dialog);

  qv::resources::DialogTemplate page;
  // DS_CONTROL lets the page work as a child inside another dialog. Its size equals that of static
  // 1106 above, so change both together.
  page.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
  page.font = qv::resources::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  page.cx = 246, page.cy = 112;
  const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
  // The combo box height of 60 includes its dropped-down list.
  page.items = {Item(1130, kEdit, ES_AUTOHSCROLL | WS_TABSTOP, 52, 0, 140, 12),
                Item(1116, kButton, WS_TABSTOP, 196, 0, 50, 14, u"Browse"),
                Item(1112, kButton, check, 8, 32, 60, 10, u"Comma"),
                Item(1110, kButton, check, 8, 44, 60, 10, u"Semicolon"),
                Item(1109, kButton, check, 8, 56, 60, 10, u"Space"),
                Item(1108, kButton, check, 8, 68, 60, 10, u"Tab"),
                Item(1111, kButton, check, 78, 32, 40, 10, u"Other"),
                Item(1121, kEdit, ES_AUTOHSCROLL | WS_TABSTOP, 120, 31, 20, 12),
                Item(1113, kCombo, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 160, 32, 80, 60),
                Item(1120, kStatic, WS_DISABLED, 0, 100, 246, 10, u"All calls")};  // the dialog enables it
  builder.add_dialog(qv::resources::ResourceId(WORD{128}), page);
}

void AddCallPages(qv::resources::ModuleBuilder& builder) {
  using qv::resources::ResourceId;
  builder.add_dialog(ResourceId(WORD{11054}), PageTemplate(u"Call", {11033, 11034, 11031, 11036, 11038, 11032, 11035}));
  builder.add_dialog(ResourceId(WORD{11057}), PageTemplate(u"Comments", {11030}));
  builder.add_dialog(ResourceId(WORD{281}), PageTemplate(u"Activities", {1694}));
}

CallLogTest::CallLogTest()
    : strings_{
          {11000, u"Outgoing"},    {11001, u"Incoming"},   {11002, u"Answered"},   {11003, u"No answer"},
          {11004, u"Busy"},        {11006, u"Voice mail"}, {11009, u"Time"},       {11010, u"Location"},
          {11011, u"Number"},      {11012, u"Name"},       {11016, u"Result"},     {11024, u"Duration"},
          {11025, u"%d minute "},  {11026, u"%d second"},  {11027, u"%d seconds"}, {11028, u"Comments"},
          {11058, u"%d hour "},    {11059, u"%d hours "},  {11060, u"%d minutes "}, {11077, u":"},
      } {
  // Writes the default strings. add_resources_ is still empty at this point, so a test that sets
  // it must call SetStrings again, if only with an empty list.
  SetStrings({});
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, nullptr, 0,
                           KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string module = (root_.path() / "phonelog.rsc").string();
  RegSetValueEx(key, "ResourceDLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                static_cast<DWORD>(module.size() + 1));
  RegCloseKey(key);
  std::filesystem::create_directories(DataFile().parent_path());
}

CallLogTest::~CallLogTest() = default;

// Changes add up over calls: a known id gets the new text, an unknown one is appended, and the
// whole library is rewritten. Passing only 11004 replaces "Busy" and keeps the other strings.
void CallLogTest::SetStrings(const std::vector<std::pair<UINT, std::u16string>>& strings) {
  for (const auto& [id, text] : strings) {
    bool replaced = false;
    for (auto& [known, old] : strings_) {
      if (known == id) old = text, replaced = true;
    }
    if (!replaced) strings_.emplace_back(id, text);
  }
  qv::resources::ModuleBuilder builder;
  for (const auto& [id, text] : strings_) builder.add_string(id, text);
  if (add_resources_) add_resources_(builder);
  ASSERT_TRUE(builder.write_file(root_.path() / "phonelog.rsc"));
}

std::unique_ptr<CCallLog> CallLogTest::MakeLog(const char* dataDirectory) {
  return std::make_unique<CCallLog>(kProductKey, dataDirectory);
}

// Looks in DATA on the root's C drive, matching kDataDirectory; a different directory given to
// MakeLog does not change it.
std::filesystem::path CallLogTest::DataFile(const char* name) const { return root_.drive_c() / "DATA" / name; }

std::string CallLogTest::LogBytes() const { return qv::test::read_file(DataFile()); }

void CallLogTest::PutLog(const std::string& bytes) const { qv::test::write_file(DataFile(), bytes); }

// Returns the list's own pointers, not copies, so they are not the caller's to delete. GetNext
// returns the current element and moves pos on, to null after the last; an empty list gives an
// empty vector. The cast is unchecked and relies on the list holding only CCLogInfo objects.
std::vector<CCLogInfo*> CallLogTest::Calls(CCallLog& log) {
  std::vector<CCLogInfo*> calls;
  CObList& list = log.GetCallList();
  for (POSITION pos = list.GetHeadPosition(); pos;) calls.push_back(static_cast<CCLogInfo*>(list.GetNext(pos)));
  return calls;
}

}  // namespace phonelog_test
