// Times printing on the PDF printer against pango and cairo drawing the same text into a PDF
// file, in this process, at 1,000, 10,000 and 100,000 persons (the address book, all entries,
// one person a page) and calls (the call list window's Print). The peer draws each page's lines
// with the same fonts, sizes and places as the printed page: one pango layout a line, a cairo PDF
// surface in the printer's pixels, and, as GDI's default background mode asks, a box of the
// background colour behind each line (QV_BENCH_PEER=text leaves the boxes out). Times are CPU time of this process, the median of a few runs
// (other work on the machine only adds); the growth is the time at ten times the size over the
// time at the size. Never run as a test.
//
//   qv_print_bench [book|calls] [sizes...]      (default: both, 1000 10000 100000)
#include <pango/pangocairo.h>
#include <cairo-pdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/tables.h"
#include "gdi/fonts.h"
#include "gdi/gdi.h"
#include "gdi/printers.h"
#include "gdi/testing.h"
#include "kernel/files.h"
#include "kernel/platform_root.h"
#include "phonelog/phonelog.h"
#include "qvhelp/qvhelp.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "user/windows.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

using qv::bench::cpu_now;

// QV_BENCH_RUNS=n sets the runs (for a profiler: 0 runs each side once, unmeasured).
int runs_for(int size) {
  if (const char* runs = std::getenv("QV_BENCH_RUNS")) return std::atoi(runs);
  // The larger the job, the fewer the rounds: 9,999 still gets 7, 10,000 gets 3 and 100,000 gets
  // 1. measure adds one warm-up round to these, which it does not count.
  return size >= 100000 ? 1 : size >= 10000 ? 3 : 7;
}

// The printer's page in its pixels, as GetDeviceCaps tells a program.
struct Page {
  int width = 0, height = 0, dpi_x = 0, dpi_y = 0;
};
// Call this after ensure_default_printer, because it asks whichever printer is the default then.
// The device context serves only these four queries and is deleted before returning.
Page printer_page() {
  Page p;
  const std::string printer = qv::gdi::default_printer().value_or("");
  HDC dc = CreateDCA(nullptr, printer.c_str(), nullptr, nullptr);
  if (!dc) return p;
  p.width = GetDeviceCaps(dc, HORZRES);
  p.height = GetDeviceCaps(dc, VERTRES);
  p.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
  p.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  DeleteDC(dc);
  return p;
}

// The peer: a cairo PDF surface whose user space is the printer's pixels.
class PdfPeer {
 public:
  PdfPeer(const fs::path& file, const Page& page) : page_(page) {
    // Cairo measures a PDF surface in points, 72 to the inch, so the pixels are converted: 5100
    // pixels at 600 dots per inch give 5100 * 72 / 600 = 612 points, which is 8.5 inches.
    surface_ = cairo_pdf_surface_create(file.c_str(), page.width * 72.0 / page.dpi_x, page.height * 72.0 / page.dpi_y);
    cr_ = cairo_create(surface_);
    // From here on coordinates are printer pixels, so the layout code can use the same numbers as
    // the printed page. The Pango context is created after the scaling because it takes over the
    // transformation cairo has at that moment.
    cairo_scale(cr_, 72.0 / page.dpi_x, 72.0 / page.dpi_y);
    context_ = pango_cairo_create_context(cr_);
  }
  ~PdfPeer() {
    for (auto* d : fonts_) pango_font_description_free(d);
    g_object_unref(context_);
    cairo_destroy(cr_);
    // Finishing the surface writes out the rest of the PDF. The peer's callbacks in main hold the
    // PdfPeer as a local, so this work falls inside the peer's measured time.
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  // A font of `em` pixels; its index.
  int font(double em, int weight) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "DejaVu Sans");
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    // The absolute size is in device units times PANGO_SCALE (1024), so Pango applies no
    // dots-per-inch setting of its own: an em of 100 pixels is passed as 102400.
    pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
    fonts_.push_back(d);
    // Fonts are only ever appended, so an index handed out here stays valid until the destructor
    // frees them all.
    return static_cast<int>(fonts_.size()) - 1;
  }
  // A line with its top-left corner at (x, y); its width in pixels. wrap > 0 breaks words at that
  // width; clip (when set) bounds what shows. As GDI draws text in its default (opaque) mode, each
  // line stands on a box of the background colour as wide as the line and `cell` pixels high,
  // unless the peer draws the text alone (QV_BENCH_PEER=text).
  int text(int font, const std::string& s, int x, int y, int cell, int wrap = 0,
           const cairo_rectangle_t* clip = nullptr) {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, fonts_[static_cast<size_t>(font)]);
    if (wrap > 0) {
      // Pango takes the width in its own units, 1024 to a pixel. Lines break only between words,
      // so a single word wider than `wrap` runs past it and only `clip` can cut it off.
      pango_layout_set_width(layout, wrap * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    if (clip) {
      // The clip holds until the matching cairo_restore below. Without the pair it would also cut
      // every later line, since cairo clips only ever shrink.
      cairo_save(cr_);
      cairo_rectangle(cr_, clip->x, clip->y, clip->width, clip->height);
      cairo_clip(cr_);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    if (opaque_) {
      // A wrapped layout has several lines, and each gets a box of its own width. The boxes are
      // stacked `cell` pixels apart starting at y, and all are filled before the text is shown, so
      // none covers a glyph.
      PangoLayoutIter* iter = pango_layout_get_iter(layout);
      int top = y;
      do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(iter, nullptr, &line);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_rectangle(cr_, x, top, PANGO_PIXELS(line.width), cell);
        cairo_fill(cr_);
        top += cell;
      } while (pango_layout_iter_next_line(iter));
      pango_layout_iter_free(iter);
      // The boxes left white as the source colour. Black has to come back here, for this text and
      // also for rule, which strokes with whatever colour is current.
      cairo_set_source_rgb(cr_, 0, 0, 0);
    }
    // pango_cairo_show_layout puts the layout's top-left corner, not its baseline, at the current
    // point, so y is the top of the first line.
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    if (clip) cairo_restore(cr_);
    g_object_unref(layout);
    return logical.width;
  }
  // Lays the text out with the same font, width and wrapping as text does, but draws nothing.
  // peer_calls needs the height first, to size the clip of a wrapped comment.
  int height(int font, const std::string& s, int wrap) {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, fonts_[static_cast<size_t>(font)]);
    pango_layout_set_width(layout, wrap * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.height;
  }
  void rule(int x0, int x1, int y, double width) {
    cairo_set_line_width(cr_, width);
    // A stroke is centred on its path, so the half pixel makes a rule of width 1 cover exactly the
    // pixel row from y to y + 1 instead of half of two rows.
    cairo_move_to(cr_, x0, y + 0.5);
    cairo_line_to(cr_, x1, y + 0.5);
    cairo_stroke(cr_);
  }
  // Emits the page and starts an empty one. The scale and the fonts carry over, so nothing needs
  // setting up again for the next page.
  void show_page() { cairo_show_page(cr_); }

 private:
  Page page_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  PangoContext* context_ = nullptr;
  std::vector<PangoFontDescription*> fonts_;
  // Read once when the peer is made. Only the exact value "text" turns the boxes off; unset or any
  // other value leaves them on.
  const bool opaque_ = !std::getenv("QV_BENCH_PEER") || std::strcmp(std::getenv("QV_BENCH_PEER"), "text") != 0;
};

// The em of a DejaVu Sans font whose character cell is `cell` pixels (its Windows ascent and
// descent, 1901 + 483 units of 2048), as CreateFont with a positive height asks for.
double em_of_cell(int cell) { return cell * 2048.0 / (1901 + 483); }

// ---- the address book ---------------------------------------------------------------------------

const char* kFirst[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William",
                        "Elizabeth", "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Anna", "Lukas"};
const char* kLast[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez",
                       "Martinez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin", "Lee"};
const char* kCity[] = {"Springfield", "Riverside", "Franklin", "Greenville", "Bristol", "Clinton", "Fairview"};
const char* kCompany[] = {"Acme Corp", "Globex", "Initech", "Umbrella", "Hooli", "Vandelay Industries", "Stark"};
// make_people takes these from the front, one per number, so a person with two numbers has Work
// and Home, and only the first three are reached.
const char* kDesc[] = {"Work", "Home", "Fax", "Mobile", "Pager", "Data", "Other", "Assistant"};
constexpr const char* kNotes = "Met at the conference in the spring. Call back about the offer and the second "
                               "quarter's figures; the summary the board asked for follows by mail.";

struct Person {
  std::string first, last, company, title, addr1, city, state, zip, country, notes;
  std::vector<std::pair<std::string, std::string>> numbers;  // description, "area number"
  // Runs parallel to `numbers`: areas[i] is the area code of numbers[i], whose second string holds
  // just the seven digits with a dash, such as 555-1234. Anything that adds to one must add to the
  // other.
  std::vector<std::string> areas;
};

std::vector<Person> make_people(int n) {
  // The seed is fixed and the persons are drawn one after another, so each run gets the same
  // people and a smaller book is the beginning of a larger one. The order of the draws below
  // matters: moving one changes every person after it.
  std::mt19937 rng(4158);
  auto digits = [&](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
  };
  std::vector<Person> people(static_cast<size_t>(n));
  for (Person& p : people) {
    p.first = kFirst[rng() % std::size(kFirst)];
    p.last = kLast[rng() % std::size(kLast)];
    p.company = kCompany[rng() % std::size(kCompany)];
    // One person in three, on average, is a Manager. The others have an empty title, which
    // peer_book leaves out together with its space.
    p.title = rng() % 3 ? "" : "Manager";
    p.addr1 = std::to_string(1 + rng() % 9999) + " Main Street";
    p.city = kCity[rng() % std::size(kCity)];
    p.state = "CA";
    p.zip = digits(5);
    p.country = "USA";
    const int slots = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < slots; ++s) {
      std::string area = digits(3), number = digits(7);
      p.areas.push_back(area);
      // The seven digits are split after the third: 5551234 becomes 555-1234.
      p.numbers.emplace_back(kDesc[s], number.substr(0, 3) + "-" + number.substr(3));
    }
    if (rng() % 4 == 0) p.notes = kNotes;
  }
  return people;
}

// The ADDRESS table of the address book in `dir`, written through the engine with its tags.
bool write_book(const std::string& dir, const std::vector<Person>& people) {
  using namespace qv::xbase;
  CreateDirectoryA(dir.c_str(), nullptr);
  qvhelpSetRegistryLocalString("", "DefaultDir", dir.c_str());
  Context c;
  Table t;
  if (t.create(c, qv::contactbook::TablePath("Address Database", "ADDRESS"),
               std::vector<FieldSpec>(qv::contactbook::AddressFieldSpecs().begin(),
                                      qv::contactbook::AddressFieldSpecs().end())) != 0)
    return false;
  // Empty values are skipped, so those fields keep what blank() put there.
  auto set = [&](const std::string& name, const std::string& value) {
    if (!value.empty()) t.field(name).assign(value);
  };
  int id = 0;
  for (const Person& p : people) {
    t.append_start();
    t.blank();
    // Ids count from 1 in the order of `people`, the same order the records are appended in.
    t.field("PERSON_ID").assign_long(++id);
    for (const char* f : {"DONOT_RING", "USE_DIFFG", "USE_OTHER", "DONOT_ANSR", "ANS_HANGUP", "SPEED_DIAL",
                          "MAPI_ENTRY", "DEF_NUM", "DEF_TYPE"})
      t.field(f).assign_long(0);
    set("FIRST_NAME", p.first);
    set("LAST_NAME", p.last);
    set("COMPANY", p.company);
    set("TITLE", p.title);
    set("ADDR1", p.addr1);
    set("CITY", p.city);
    set("STATE", p.state);
    set("ZIP", p.zip);
    set("COUNTRY", p.country);
    set("DISP_NAME", p.first + " " + p.last);
    // A record has eight number slots, with columns ending in 1 to 8. The type columns are filled
    // for all eight; the remaining ones only for numbers the person has, so someone with two
    // numbers stops at the `continue` from slot 3 on.
    for (size_t s = 0; s < 8; ++s) {
      const std::string k = std::to_string(s + 1);
      t.field("NUM_TYPE" + k).assign_long(0);
      set("NT_STR" + k, "0");
      if (s >= p.numbers.size()) continue;
      set("NUM_DES" + k, p.numbers[s].first);
      set("NUM_CTRY" + k, "1");
      set("NUM_AREA" + k, p.areas[s]);
      set("HNUM_ARA" + k, p.areas[s]);
      set("NUM_" + k, p.numbers[s].second);
      // The HNUM_ columns take the number without punctuation: area 212 and 555-1234 are stored as
      // 2125551234.
      std::string plain = p.numbers[s].second;
      plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
      set("HNUM_" + k, p.areas[s] + plain);
    }
    if (!p.notes.empty()) t.field("NOTES").set_memo(p.notes);
    t.append();
  }
  t.unlock();
  // The index is created once, after all records are in, rather than kept up to date with each
  // append. Both create and create_index report success as 0.
  std::vector<TagSpec> tags(qv::contactbook::AddressTagSpecs().begin(), qv::contactbook::AddressTagSpecs().end());
  return t.create_index(tags) == 0;
}

// Every person's page as the book's print lays it out (margins of half an inch, text 0.145 inch,
// sections 0.174 inch, the heading one and a half times the text), through the peer.
void peer_book(PdfPeer& pdf, const Page& page, std::vector<const Person*> people) {
  // `people` is a copy, so every run sorts the same unsorted list and the sort counts in the
  // peer's time. Being stable, it keeps persons with equal last names in table order.
  std::stable_sort(people.begin(), people.end(), [](const Person* a, const Person* b) {
    return strcasecmp(a->last.c_str(), b->last.c_str()) < 0;
  });
  // All measures come from the horizontal resolution and are cut to whole pixels. At 300 dots per
  // inch the margin M is 150, the text T 43 (from 43.5), the section S 52 (from 52.2) and the
  // heading H 64 (from 64.5).
  const int D = page.dpi_x, M = D / 2;
  const int T = static_cast<int>(D * 0.145), S = static_cast<int>(D * 0.174), H = static_cast<int>(T * 1.5);
  // The three fonts are made once per document and shared by all its pages.
  const int heading = pdf.font(em_of_cell(H), 700), section = pdf.font(em_of_cell(S), 700);
  const int text = pdf.font(em_of_cell(T), 400);
  const int right = page.width - M;
  for (const Person* p : people) {
    int x = M, y = M;
    // The rules that open and close a page are a thirty-second of an inch thick, 9 pixels at 300
    // dots per inch; those between sections are 1 pixel.
    pdf.rule(x, right, y + T / 2, D / 32);
    y += T;
    pdf.text(heading, p->first + " " + p->last, x, y, H);
    y += H;
    y += S;
    if (!p->title.empty()) {
      pdf.text(section, p->title, x, y, S);
      y += 2 * S;
    }
    for (const std::string& line : {p->company, p->addr1, p->city + ", " + p->state + " " + p->zip, p->country}) {
      pdf.text(section, line, x, y, S);
      y += S;
    }
    pdf.rule(x, right, y + S / 2, 1);
    // Two halves, each rounded down, so an odd S advances one pixel less than S: 53 gives 26 + 26
    // = 52.
    y += S / 2 + S / 2;
    pdf.text(section, "Phone Numbers", x, y, S);
    y += S + S / 2;
    // The number block is indented by one margin and the indent is taken back after the loop. Each
    // number uses two lines, its description and then the number, such as "+1 (212) 555-1234
    // Voice".
    x += M;
    for (size_t i = 0; i < p->numbers.size(); ++i) {
      pdf.text(text, p->numbers[i].first, x, y, T);
      y += T;
      pdf.text(text, "+1 (" + p->areas[i] + ") " + p->numbers[i].second + "   Voice", x, y, T);
      y += T;
    }
    x -= M;
    y += T / 2;
    pdf.rule(x, right, y + T / 2, 1);
    y += T + S / 2;
    pdf.text(section, "Call Handling", x, y, S);
    y += S + S / 2;
    y += T / 2;
    pdf.rule(x, right, y + T / 2, 1);
    y += T + S / 2;
    pdf.text(section, "Notes", x, y, S);
    y += S + T;
    x += M;
    // The notes are the one text on the page that wraps, at the width left between the indent and
    // the right margin.
    if (!p->notes.empty()) pdf.text(text, p->notes, x, y, T, right - x);
    x -= M;
    pdf.rule(x, right, y + T / 2, D / 32);
    pdf.show_page();
  }
}

// What one print run gave. An empty file and 0 pages mean that no finished job was observed or
// that it was aborted; the time is filled in either way.
struct Printed {
  double seconds = -1;
  int pages = 0;
  fs::path file;
};

// The whole book printed through the root entry's Print, the dialog answered "all".
Printed print_book(CAddressBook& book) {
  Printed out;
  std::optional<qv::gdi::testing::PrintedJob> job;
  // The observer writes to the local `job` by reference, so it must be replaced before this
  // function returns, as is done after printing.
  qv::gdi::testing::set_job_observer([&](const qv::gdi::testing::PrintedJob& done) { job = done; });
  const WORD key = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  CRootEntry root(book.GetAddressTable(key), book.GetGroupInfoTable(key), book.GetGroupDataTable(key));
  // The script has to exist, with its answer set, before Print is called, because the dialog comes
  // up inside that call. Registering and building the root entry stay outside the timed part.
  qv::user::automation::Script script;
  script.on_print_dialog([](qv::user::automation::PrintDialog& p) {
    p.all_pages();
    p.ok();
  });
  const double start = cpu_now();
  root.Print(&book, nullptr, key);
  out.seconds = cpu_now() - start;
  book.UnRegister(key);
  qv::gdi::testing::set_job_observer({});
  if (job && !job->aborted) {
    out.pages = job->pages;
    out.file = job->file;
  }
  return out;
}

// ---- the call list ------------------------------------------------------------------------------

void fill_calls(CCallLog& log, int calls) {
  CObList& list = log.GetCallList();
  for (int i = 0; i < calls; ++i) {
    auto call = std::make_unique<CCLogInfo>();
    tagCLOGINFO* r = call->GetInfo();
    // Calls are a minute apart from a fixed start, so the list is the same in every run. The other
    // fields cycle with i: durations run from 0 to 899 seconds and the direction alternates.
    r->CallTime = 1766000000 + i * 60;
    r->Duration = i % 900;
    r->Direction = i % 2;
    std::snprintf(r->TextA, sizeof r->TextA, "+44 20 7946 %04d", i % 10000);
    // The first name changes with every call and the last name with every seventh: call 8 is
    // kFirst[8] and kLast[1], William Johnson.
    std::snprintf(r->TextB, sizeof r->TextB, "%s %s", kFirst[i % std::size(kFirst)], kLast[(i / 7) % std::size(kLast)]);
    std::snprintf(r->LineName, sizeof r->LineName, "Line 1");
    call->SetID(i + 1);
    // Every fifth call has a comment, the only cell peer_calls wraps, so the rows can differ in
    // height.
    if (i % 5 == 0) *call->GetComments() = "Called back about the order; wants the quote by Friday.";
    // release gives up the unique_ptr's hold, so the record is not deleted at the end of the loop
    // body while the list still points to it.
    list.AddTail(call.release());
  }
}

// The list's contents as text. Index c means the same column in `titles`, `widths` and each row,
// and stands for column c + kFirstColumn of the window's list.
struct ListText {
  std::vector<std::string> titles;
  std::vector<int> widths;  // printed widths
  std::vector<std::vector<std::string>> rows;
};

// Columns 4 to 10 are read, seven in all; the comments are the last, at index 6 in a ListText.
constexpr int kFirstColumn = 4, kColumns = 11, kCommentsColumn = 10;

ListText read_list(HWND list, const Page& page) {
  ListText out;
  RECT client{};
  GetClientRect(list, &client);
  for (int c = kFirstColumn; c < kColumns; ++c) {
    char title[256] = {};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    out.titles.emplace_back(title);
    const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    // Widths are scaled so that the window's client width fills the page: a 100 pixel column in an
    // 800 pixel client area becomes 600 on a page 4800 pixels wide. With a client width of 0 the
    // width is kept as it is, which avoids dividing by zero.
    out.widths.push_back(client.right > 0 ? static_cast<int>(static_cast<double>(width) * page.width / client.right)
                                          : width);
  }
  const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> cells;
    for (int c = kFirstColumn; c < kColumns; ++c) {
      // The buffer holds 255 characters and the terminator; longer cells are cut to that in the
      // peer's copy.
      char cell[256] = {};
      LVITEMA item{};
      item.iSubItem = c;
      item.pszText = cell;
      item.cchTextMax = sizeof cell;
      SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
      cells.emplace_back(cell);
    }
    out.rows.push_back(std::move(cells));
  }
  return out;
}

// The call list's pages as its print lays them out (a heading line at 12 points, the column
// titles and rows at 10, cells clipped, comments wrapped in their cell), through the peer.
void peer_calls(PdfPeer& pdf, const Page& page, const ListText& list) {
  // The division is done in integers before the result becomes a double: at 300 dots per inch 12
  // points give 50 pixels, and 10 points give 41 rather than 41.67.
  const double em12 = page.dpi_y * 12 / 72, em10 = page.dpi_y * 10 / 72;
  // Cell height from the em, with ascent and descent rounded separately: an em of 50 gives 46 + 12
  // = 58 pixels.
  auto cell = [](double em) {
    return static_cast<int>(std::lround(1901 * em / 2048)) + static_cast<int>(std::lround(483 * em / 2048));
  };
  const int title_font = pdf.font(em12, 700), head_font = pdf.font(em10, 700), row_font = pdf.font(em10, 100);
  const int h12 = cell(em12), h10 = cell(em10);
  const int left = page.dpi_x / 4, gap = static_cast<int>(page.dpi_x * 0.125), bottom = page.height - page.dpi_y / 2;
  int y = page.dpi_y / 2, number = 1;
  char date[64];
  // The time is taken once, so all pages of one document carry the same date line.
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%m/%d/%Y %I:%M %p", std::localtime(&now));
  // Draws at the current y and leaves y at the first row below the titles. It uses `y` and
  // `number` by reference, so both must be set for the new page before it is called.
  auto header = [&] {
    const int w = page.width - 2 * left;
    pdf.text(title_font, "Call Log", left, y, h12);
    pdf.text(title_font, date, left + w / 2 - 150, y, h12);
    pdf.text(title_font, "Page " + std::to_string(number), left + w - 150, y, h12);
    y += 2 * h12;
    int x = left;
    for (size_t c = 0; c < list.titles.size(); ++c) {
      const cairo_rectangle_t box{double(x), double(y), double(list.widths[c]), double(h10)};
      pdf.text(head_font, list.titles[c], x, y, h10, 0, &box);
      x += list.widths[c];
    }
    y += h10;
  };
  // Called before the loop, so a list without rows still gives one page with its titles.
  header();
  for (const auto& row : list.rows) {
    int x = left, extra = 0;
    for (size_t c = 0; c < row.size(); ++c) {
      const int width = list.widths[c] - gap;
      // A cell is clipped `gap` pixels short of its column, so neighbours do not touch. A column
      // narrower than the gap gets an empty clip and shows nothing, but x still moves on by its
      // full width.
      const cairo_rectangle_t box{double(x), double(y), double(std::max(0, width)), double(h10)};
      if (static_cast<int>(c) + kFirstColumn != kCommentsColumn) {
        pdf.text(row_font, row[c], x, y, h10, 0, &box);
      } else if (!row[c].empty() && width > 0) {
        // The line count is the wrapped height divided by the cell height, and at least 1: 144
        // pixels at a cell of 48 are 3 lines. `extra` is then 96, and the row takes 144 pixels in
        // all.
        const int lines = std::max(1, pdf.height(row_font, row[c], width) / h10);
        const cairo_rectangle_t band{double(x), double(y), double(width), double(lines * h10)};
        pdf.text(row_font, row[c], x, y, h10, width, &band);
        extra = (lines - 1) * h10;
      }
      x += list.widths[c];
    }
    y += extra + h10;
    // Tested after the row is drawn, so a row that starts above `bottom` stays on this page even
    // if it ends below it.
    if (y > bottom) {
      pdf.show_page();
      ++number;
      y = page.dpi_y / 2;
      header();
    }
  }
  pdf.show_page();
}

Printed print_calls(HWND frame) {
  Printed out;
  std::optional<qv::gdi::testing::PrintedJob> job;
  qv::gdi::testing::set_job_observer([&](const qv::gdi::testing::PrintedJob& done) { job = done; });
  qv::user::automation::Script script;
  script.on_print_dialog([](qv::user::automation::PrintDialog& p) { p.ok(); });
  // SendMessage returns only once the window has handled the command, so the two clock readings
  // enclose the whole of that handling, including the dialog the script answers.
  const double start = cpu_now();
  SendMessageA(frame, WM_COMMAND, 11048, 0);  // the window's Print command
  out.seconds = cpu_now() - start;
  qv::gdi::testing::set_job_observer({});
  if (job && !job->aborted) {
    out.pages = job->pages;
    out.file = job->file;
  }
  return out;
}

// QV_BENCH_KEEP=folder keeps each size's printed job there under `name`, to compare one build's
// pages with another's; otherwise the job goes.
void keep_or_remove(const fs::path& file, const std::string& name) {
  std::error_code ec;
  if (const char* keep = std::getenv("QV_BENCH_KEEP"); keep && *keep && !file.empty()) {
    fs::create_directories(keep, ec);
    // A rename cannot cross file systems, so a failure falls through to a copy, after which the
    // source is removed. Each round uses the same name, so the last round's file is the one kept.
    fs::rename(file, fs::path(keep) / name, ec);
    if (!ec) return;
    fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
  }
  fs::remove(file, ec);
}

struct Row {
  int size = 0, pages = 0;
  double ours = 0, peer = 0;  // seconds, the whole job
};

// Ours and the peer in turn, after a run of each to warm fonts and caches; the median of each.
Row measure(int size, const std::string& name, const std::function<Printed()>& ours,
            const std::function<void(const fs::path&)>& peer) {
  // The process id keeps the files of benches running at the same time apart.
  const fs::path peer_file = fs::temp_directory_path() / ("qv-print-bench-peer-" + std::to_string(getpid()) + ".pdf");
  Row row{size};
  row.ours = row.peer = -1;
  // QV_BENCH_ONLY=ours (or =peer) leaves the other side out, for a profiler.
  const char* only = std::getenv("QV_BENCH_ONLY");
  const bool ours_too = !only || std::strcmp(only, "peer") != 0, peer_too = !only || std::strcmp(only, "ours") != 0;
  std::vector<double> ours_rounds, peer_rounds;
  // Round -1 is the warm-up. It does all the work of a measured round, and its times are dropped
  // by the `continue` below.
  for (int r = -1; r < runs_for(size); ++r) {
    Printed p = ours_too ? ours() : Printed{};
    // Moving or removing files happens between the two timed parts, so it counts for neither side.
    keep_or_remove(p.file, name + "-" + std::to_string(size) + ".pdf");
    double start = cpu_now();
    if (peer_too) peer(peer_file);
    const double theirs = cpu_now() - start;
    keep_or_remove(peer_file, name + "-peer-" + std::to_string(size) + ".pdf");
    if (r < 0) continue;
    row.pages = p.pages;
    ours_rounds.push_back(p.seconds);
    peer_rounds.push_back(theirs);
  }
  row.ours = qv::bench::median(ours_rounds);
  row.peer = qv::bench::median(peer_rounds);
  return row;
}

// ---- the table ----------------------------------------------------------------------------------

void report(const char* what, const char* unit, double target, const std::vector<Row>& rows) {
  std::printf("\n%s\n  %8s %7s %12s %12s %12s %12s %7s %9s %9s\n", what, unit, "pages", "ours ms", "peer ms",
              "ours/page", "peer/page", "ratio", "growth", "peer gr.");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    char growth[32] = "", peer_growth[32] = "";
    // Growth is shown only when the row before is exactly a tenth of this size: 1000 then 10000
    // gives a figure, 1000 then 5000 leaves the column blank.
    if (i > 0 && rows[i - 1].size * 10 == r.size) {
      std::snprintf(growth, sizeof growth, "%.1fx", r.ours / rows[i - 1].ours);
      std::snprintf(peer_growth, sizeof peer_growth, "%.1fx", r.peer / rows[i - 1].peer);
    }
    // At least 1, so a row for which no finished job was seen does not divide by zero.
    const int pages = std::max(1, r.pages);
    std::printf("  %8d %7d %12.1f %12.1f %9.3f ms %9.3f ms %7.2f %9s %9s\n", r.size, r.pages, r.ours * 1000,
                r.peer * 1000, r.ours * 1000 / pages, r.peer * 1000 / pages, r.ours / r.peer, growth, peer_growth);
  }
  std::printf("  (target: ours / peer <= %.1f; growth is the time at ten times the size over the time before)\n",
              target);
}

}  // namespace

int main(int argc, char** argv) {
  bool book = true, calls = true;
  std::vector<int> sizes;
  // Sizes are used in the order given, which matters for the growth columns. Arguments that are
  // neither of the two words nor a number above 0 are passed over.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "book") == 0) calls = false;
    else if (std::strcmp(argv[i], "calls") == 0) book = false;
    else if (std::atoi(argv[i]) > 0) sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  const fs::path root = fs::temp_directory_path() / ("qv-print-bench-" + std::to_string(getpid()));
  // The platform root goes however the run ends.
  struct Removed {
    // `removed` is declared ahead of the address book service and the call log, so it is destroyed
    // after them and the folder goes last, on the early error returns too.
    fs::path path;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removed{root};
  // drive_c is the folder behind the C: paths used below; C:\DATA\CALL.LOG, for one, is removed
  // through it.
  fs::create_directories(root / "drive_c");
  qv::kernel::set_platform_root(root);
  qv::gdi::pin_fonts();
  qvhelpSetProductName("Quorvane");
  qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", QV_BENCH_PRODUCT_MODULE);
  qvhelpSetRegistryLocalString("\\Phonelog", "ResourceDLL", QV_BENCH_CALLLOG_MODULE);
  qv::gdi::ensure_default_printer();
  const Page page = printer_page();
  std::printf("PDF printer: %d x %d pixels at %d x %d dots per inch; CPU time, the median of interleaved runs\n", page.width,
              page.height, page.dpi_x, page.dpi_y);

  if (book) {
    std::vector<Row> rows;
    CAddressBook service;
    bool started = false;
    for (int n : sizes) {
      std::vector<Person> people = make_people(n);
      if (!write_book("C:\\BOOK" + std::to_string(n), people)) {
        std::fprintf(stderr, "the book of %d persons could not be written\n", n);
        return 1;
      }
      // The && and the assignment together start the service once, after the first book has been
      // written; later sizes go on with the same service.
      if (!started && !(started = service.InitInstance())) {
        std::fprintf(stderr, "the address book service did not start\n");
        return 1;
      }
      // These pointers refer to elements of `people`, which must stay unchanged until measure has
      // returned.
      std::vector<const Person*> all;
      for (const Person& p : people) all.push_back(&p);
      rows.push_back(measure(
          n, "book", [&] { return print_book(service); },
          [&](const fs::path& file) {
            // Made inside the callback, so opening the surface, making the fonts and writing the
            // file all count as the peer's time.
            PdfPeer pdf(file, page);
            peer_book(pdf, page, all);
          }));
    }
    if (started) service.ExitInstance();
    report("The address book printed, all entries, one person a page", "persons", 1.2, rows);
  }

  if (calls) {
    std::vector<Row> rows;
    for (int n : sizes) {
      CreateDirectoryA("C:\\DATA", nullptr);
      std::error_code ec;
      // Takes away the log file of the size before, so that it is gone when the next CCallLog is
      // made.
      fs::remove(root / "drive_c" / "DATA" / "CALL.LOG", ec);
      Row row{n};
      {
        CCallLog log("Quorvane", "C:\\DATA\\");
        fill_calls(log, n);
        if (log.View(nullptr) != 1) {
          std::fprintf(stderr, "the call log window did not open\n");
          return 1;
        }
        // The window exists only after View has succeeded, and it is found by its title. A missing
        // frame leaves `list` null, so the one test below covers both cases.
        HWND frame = FindWindowA(nullptr, "Call Log");
        HWND list = frame ? GetDlgItem(frame, 500) : nullptr;
        if (!list) {
          std::fprintf(stderr, "no call list window\n");
          return 1;
        }
        // The list is read once, outside measure, so the peer is timed for drawing alone and not
        // for fetching the cells.
        const ListText text = read_list(list, page);
        row = measure(
            n, "calls", [&] { return print_calls(frame); },
            [&](const fs::path& file) {
              PdfPeer pdf(file, page);
              peer_calls(pdf, page, text);
            });
        log.Close();
      }
      rows.push_back(row);
    }
    report("The call list printed", "calls", 1.5, rows);
  }
  // A ratio above its target is only printed; the exit code is 1 only when a side could not be set
  // up.
  return 0;
}
