// The service tests' fixture.
#include "service_fixture.h"

#include <algorithm>

#include "contactbook/trace.h"
#include "kernel/memory.h"
#include "mapi/mapi.h"
#include "mapi/provider.h"
#include "qvhelp/qvhelp.h"
#include "resources/module_builder.h"
#include "resources/module_format.h"
#include "tapi/simulator.h"
#include "telclass/telclass.h"
#include "user/commctrl.h"
#include "user/testing.h"

namespace contactbook::test {

// Builds the surroundings of a service test and takes them down again: settings, trace sink,
// telephony simulator, resource modules, windows and table rows. The constructor names the
// resource library and starts tracing, so that a later Start runs with both. The row helpers reach
// their tables through the one registration that Tables makes on first use and keeps in tables_,
// and they unlock the table once the row is in. The destructor undoes the steps, stopping the
// service first if the test did not.
void FreeRecordChain(tagADDR_RECORD& head) {
  for (tagADDR_RECORD* r = head.lpNext; r;) {
    // The link is read before the block that holds it is freed.
    tagADDR_RECORD* next = r->lpNext;
    FreeGlobal(r->lpszNotes);
    // GlobalFree takes a handle, so it is recovered from the record's address, and the lock is
    // dropped before the block goes.
    HGLOBAL block = GlobalHandle(r);
    GlobalUnlock(block);
    GlobalFree(block);
    r = next;
  }
  FreeGlobal(head.lpszNotes);
  // The head belongs to the caller and is not freed; clearing its pointers keeps them from naming
  // freed blocks.
  head.lpNext = nullptr;
  head.lpszNotes = nullptr;
}

// The skin, its settings and the provider are in place before lineInitialize runs. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value, so the application is
// returned even when one fails.
std::unique_ptr<CTapiApp> StartTelephony(const qv::test::TempRoot& root, bool withLine) {
  qv::resources::ModuleBuilder skin;
  skin.add_string(2101, u"0123456789+() -");
  skin.add_string(2102, u"0123456789+() -");
  EXPECT_TRUE(skin.write_file(root.drive_c() / "SKINTEST.DLL"));
  EXPECT_TRUE(qvhelpSetRegistryLocalString("\\CPI\\Test", "Filename", "C:\\SKINTEST.DLL"));
  EXPECT_TRUE(qvhelpSetRegistryLocalString("", "DefaultCpi", "Test"));
  qv::tapi::SimulatorConfig config;
  qv::tapi::LineDevice line;
  line.permanent_id = 1;
  line.name = "Office Line";
  line.addresses = {"555-0100"};
  if (withLine) config.lines = {line};
  qv::tapi::Location home;
  home.permanent_id = 1;
  home.name = "Home";
  home.country_code = 1;
  home.city_code = "206";
  config.dialing.locations = {home};
  config.dialing.current_location = 1;
  qv::tapi::install_provider(std::make_shared<qv::tapi::Simulator>(config));
  auto app = std::make_unique<CTapiApp>();
  EXPECT_EQ(app->lineInitialize("Test"), 0);
  return app;
}

// The application shuts down and is destroyed while the provider is still installed. A null
// application is accepted, and the provider is removed all the same.
void StopTelephony(std::unique_ptr<CTapiApp>& app) {
  if (app) app->lineShutdown();
  app.reset();
  qv::tapi::install_provider(nullptr);
}

ServiceTest::ServiceTest() {
  qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", CONTACTBOOK_PRODUCT_MODULE);
  // The sink captures this fixture, so the destructor has to restore the previous one before
  // traces_ is gone.
  previous_sink_ = qv::kernel::set_debug_sink([this](std::string_view text) { traces_.emplace_back(text); });
  // The settings must be on disk before DebugInitializeApp is given their file and section.
  qv::test::write_file(root_.drive_c() / "windows" / "quorvane.ini",
                       "[database]\r\nDebugLevel=11\r\nOutputDebug=1\r\n");
  DebugInitializeApp("quorvane.ini", "database");
}

// The service stops while tracing and the sink still work, so lines from its shutdown are
// collected too.
ServiceTest::~ServiceTest() {
  if (started_) Stop();
  DebugTerminateApp();
  qv::kernel::set_debug_sink(previous_sink_);
  qv::user::testing::reset();
}

BOOL ServiceTest::Start() {
  // Set before InitInstance and whatever it answers, so that ExitInstance also follows a start
  // that failed.
  started_ = true;
  return book_.InitInstance();
}

int ServiceTest::Stop() {
  started_ = false;
  // The registration does not outlive the service; with 0 here, Tables registers anew after a
  // restart.
  tables_ = 0;
  return book_.ExitInstance();
}

// Copies the product's resources one by one, leaving out the dropped ones and patching the string
// blocks on the way, then writes the result as a new module. Strings that found no block get a new
// one at the end.
void ServiceTest::UseProductStringsWith(const std::vector<std::pair<UINT, std::string>>& strings,
                                        const std::vector<std::pair<WORD, WORD>>& dropped) {
  const std::string product = qv::test::read_file(CONTACTBOOK_PRODUCT_MODULE);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(product.data()), product.size());
  const auto entries = qv::resources::parse_module(bytes);
  ASSERT_TRUE(entries.has_value());
  constexpr WORD kStringTable = 6;
  // A string table block holds the 16 strings of ids (block - 1) * 16 to block * 16 - 1, each a
  // 16-bit length and as many UTF-16 units.
  auto decode = [](std::span<const std::uint8_t> data) {
    // Sixteen empty texts to begin with, so a block that ends early still yields 16 places. The
    // bytes 02 00 41 00 42 00 give the length 2 and the text "AB".
    std::vector<std::u16string> texts(16);
    std::size_t at = 0;
    for (auto& text : texts) {
      if (at + 2 > data.size()) break;
      const std::size_t n = data[at] | (data[at + 1] << 8);
      at += 2;
      for (std::size_t i = 0; i < n && at + 2 <= data.size(); ++i, at += 2) {
        text += static_cast<char16_t>(data[at] | (data[at + 1] << 8));
      }
    }
    return texts;
  };
  // The reverse of decode, low byte first. An empty text still writes its zero length, which keeps
  // the later strings at their index.
  auto encode = [](const std::vector<std::u16string>& texts) {
    std::vector<std::uint8_t> data;
    for (const auto& text : texts) {
      data.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
      data.push_back(static_cast<std::uint8_t>(text.size() >> 8));
      for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
      }
    }
    return data;
  };
  std::vector<qv::resources::ModuleResource> resources;
  std::vector<std::pair<UINT, std::string>> left = strings;
  for (const auto& e : *entries) {
    const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](const std::pair<WORD, WORD>& d) {
      return !e.type.is_name() && !e.name.is_name() && e.type.ordinal() == d.first && e.name.ordinal() == d.second;
    });
    if (drop) continue;
    qv::resources::ModuleResource r{e.type, e.name, e.language, {e.data.begin(), e.data.end()}};
    if (!e.type.is_name() && e.type.ordinal() == kStringTable && !e.name.is_name()) {
      std::vector<std::u16string> texts = decode(e.data);
      // Block 3 starts at id 32, so id 35 is its text at index 3.
      const UINT first = (e.name.ordinal() - 1u) * 16u;
      // The predicate does two jobs: it puts the string into this block and has it erased from the
      // list, so what is left afterwards matched no block.
      std::erase_if(left, [&](const std::pair<UINT, std::string>& s) {
        if (s.first < first || s.first >= first + 16) return false;
        // Each char becomes one UTF-16 unit, which carries plain ASCII text over unchanged.
        texts[s.first - first] = std::u16string(s.second.begin(), s.second.end());
        return true;
      });
      r.data = encode(texts);
    }
    resources.push_back(std::move(r));
  }
  for (const auto& [id, text] : left) {  // a block the product does not have
    std::vector<std::u16string> texts(16);
    texts[id % 16] = std::u16string(text.begin(), text.end());
    resources.push_back({qv::resources::ResourceId(kStringTable), qv::resources::ResourceId(id / 16 + 1),
                         resources.empty() ? LANGID{0} : resources.front().language, encode(texts)});
  }
  const std::vector<std::uint8_t> module = qv::resources::write_module(resources);
  qv::test::write_file(root_.drive_c() / "RESTEST.DLL", std::string(module.begin(), module.end()));
  qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", "C:\\RESTEST.DLL");
}

HWND ServiceTest::MakeTree() {
  // The control classes must be registered before a window of theirs can be created.
  InitCommonControls();
  return CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP | TVS_HASLINES | TVS_EDITLABELS, 0, 0, 200, 300, nullptr,
                         nullptr, nullptr, nullptr);
}

HWND ServiceTest::MakeListView() {
  InitCommonControls();
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 200, 300, nullptr, nullptr, nullptr,
                              nullptr);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 80;
  // The structure's text pointer is not const, though inserting a column only reads the text.
  column.pszText = const_cast<char*>("First");
  ListView_InsertColumn(list, 0, &column);
  column.pszText = const_cast<char*>("Last");
  ListView_InsertColumn(list, 1, &column);
  return list;
}

WORD ServiceTest::Tables() {
  // Registers once and hands out the same key from then on; 0 stands for not registered yet.
  if (tables_ == 0) tables_ = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  return tables_;
}

void ServiceTest::AddPeople(const std::vector<PersonRow>& rows) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  for (const PersonRow& row : rows) {
    AppendPerson(table, row.person);
    // AppendPerson fills only what a Person holds, so the row is found again by its id to add the
    // sort text, the MAPI mark and the deletion mark.
    ASSERT_EQ(table.data.top(), 0);
    ASSERT_EQ(table.data.seek(static_cast<double>(row.person.id)), 0);
    table.SORT.assign(row.sort);
    table.MAPI_ENTRY.assign_long(row.mapi_entry);
    if (row.deleted) table.data.mark_deleted();
    table.data.flush();
    table.data.unlock();
  }
}

void ServiceTest::EmptyAddressTable() {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  // The loop ends at the first nonzero answer, from top on an empty table or from skip past the
  // last row. The rows are only marked, not removed.
  for (int rc = table.data.top(); rc == 0; rc = table.data.skip(1)) table.data.mark_deleted();
  table.data.flush();
  table.data.unlock();
}

void ServiceTest::PlaceMAPISession(const std::string& bookFile) {
  // The provider's file is written before the logon, and the local session reference is released
  // once the service has been given the session.
  qv::test::write_file(qv::mapi::address_book_file(), bookFile);
  LPMAPISESSION session = nullptr;
  ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session), S_OK);
  book_.SetMAPISession(session);
  session->Release();
  ASSERT_TRUE(book_.MAPIGetAB(nullptr));
}

void ServiceTest::AddMAPIPerson(long id, const std::string& displayName) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.append_start(), 0);
  table.data.blank();
  table.PERSON_ID.assign_long(id);
  table.DISP_NAME.assign(displayName);
  table.MAPI_ENTRY.assign_long(1);
  ASSERT_EQ(table.data.append(), 0);
  table.data.unlock();
}

void ServiceTest::AddGroup(long id, const std::string& name, bool deleted) {
  GROUPINF& table = *book_.GetGroupInfoTable(Tables());
  ASSERT_EQ(table.data.append_start(), 0);
  table.data.blank();
  table.GROUP_ID.assign_long(id);
  table.GROUP_NAME.assign(name);
  // Marked before the append, so the row enters the table already deleted.
  if (deleted) table.data.mark_deleted();
  ASSERT_EQ(table.data.append(), 0);
  table.data.unlock();
}

// Neither id is checked against the other tables, so a test can also link a group or person that
// does not exist.
void ServiceTest::AddMember(long group, long person, bool deleted) {
  GROUPDAT& table = *book_.GetGroupDataTable(Tables());
  ASSERT_EQ(table.data.append_start(), 0);
  table.data.blank();
  table.GROUP_ID.assign_long(group);
  table.PERSON_ID.assign_long(person);
  if (deleted) table.data.mark_deleted();
  ASSERT_EQ(table.data.append(), 0);
  table.data.unlock();
}

std::string TreeItemText(HWND tree, HTREEITEM item) {
  // Zeroed, so that an item that cannot be read gives an empty text; longer texts are cut to fit
  // the 260 bytes.
  char text[260] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = sizeof text;
  TreeView_GetItem(tree, &tv);
  return text;
}

namespace {

// Depth first: an item's line comes before those of its children, and a null first item adds
// nothing.
void DumpItems(HWND tree, HTREEITEM first, int depth, std::string& out) {
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + TreeItemText(tree, item) + "\n";
    DumpItems(tree, TreeView_GetChild(tree, item), depth + 1, out);
  }
}

}  // namespace

std::string ServiceTest::Dump(HWND tree) {
  std::string out;
  DumpItems(tree, TreeView_GetRoot(tree), 0, out);
  return out;
}

std::vector<std::string> ServiceTest::TracesWith(const std::string& text) const {
  std::vector<std::string> lines;
  for (const auto& line : traces_) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace contactbook::test
