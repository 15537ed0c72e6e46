// Writes the seed corpus of every fuzz target into <dir>/<target>/: files made by the libraries'
// own writers and the tests' fixture writers, small enough to keep in the repository.
// Usage: qv_fuzz_seeds <dir> <golden call-log dir> <resource module>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "cover_writer.h"
#include "fax_files.h"
#include "fuzz_input.h"
#include "gdi/printers.h"
#include "kernel/platform_root.h"
#include "registry/registry.h"
#include "resources/module_builder.h"
#include "resources/module_format.h"
#include "tapi/provider.h"
#include "tapi/simulator.h"
#include "tapi/tapi.h"
#include "tapi_fixture.h"
#include "tiff_bytes.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

// Produces sample inputs by running real writers, reading back the files or structures they make,
// and storing the bytes under the name of the target that takes them. main() sets the two paths
// here before anything else, because put() writes below out_dir and the seed functions keep their
// scratch files below work. Inputs made of several parts pass through join(), or have the
// separator written out in the literal. The registry, tapi and telclass functions each switch the
// process to a platform root of their own, so they must run one after the other.
fs::path out_dir;
fs::path work;

using Bytes = std::string;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
  // The target's directory is made on first use. A second seed of the same name replaces the
  // first, so names must differ within a target. Binary mode keeps line ends and NULs as they are.
  fs::create_directories(out_dir / target);
  std::ofstream(out_dir / target / name, std::ios::binary) << bytes;
}

Bytes read(const fs::path& p) {
  // A file that can't be opened reads as empty bytes, which join() then carries as an empty part.
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A literal with its NULs: the whole array but its terminator.
template <std::size_t N>
Bytes lit(const char (&literal)[N]) {
  // N counts the terminating NUL, hence the minus one. Passing the literal as a plain const char*
  // would stop at the first NUL, and one that begins with \x00 would come out empty.
  return Bytes(literal, N - 1);
}

Bytes join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The marker goes between parts, not after the last. An empty part still keeps its place: {a,
    // "", b} gives a, two markers, b. Parts are not escaped, so none may contain the marker
    // itself.
    if (i) all += qv::fuzz::kPartMarker;
    all += parts[i];
  }
  return all;
}

// A fresh platform root for a writer that works in one.
fs::path fresh_root(const std::string& name) {
  const fs::path root = work / name;
  // Clears what an earlier use of the name left, then makes the directories before the root is
  // switched. The root set here holds for the whole process until the next call, so files must be
  // read back from the path returned by the latest one.
  fs::remove_all(root);
  fs::create_directories(root / "drive_c" / "windows");
  qv::kernel::set_platform_root(root);
  return root;
}

// The golden call logs: hex bytes and quoted texts, '#' comments.
Bytes from_hex(const Bytes& text) {
  Bytes out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    for (std::size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == '#') break;
      if (c == '"') {
        // Quoted text is copied as it stands, without escapes, and a '#' or hex digit inside it
        // has no special meaning. The closing quote has to be on the same line.
        const std::size_t end = line.find('"', i + 1);
        out += line.substr(i + 1, end - i - 1);
        i = end + 1;
      } else if (std::isxdigit(static_cast<unsigned char>(c))) {
        // Hex digits are taken two at a time, so a byte is written with both its digits, as in 0A.
        out += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return out;
}

// A table with every field type, a memo, a production index and a deleted row.
std::vector<Bytes> xbase_table() {
  const fs::path dir = work / "xbase";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<qv::xbase::FieldSpec> fields = {
      {"NAME", 'C', 12, 0}, {"ID", 'N', 8, 0}, {"RATE", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0},
      {"NOTES", 'M', 10, 0}};
  const std::vector<qv::xbase::TagSpec> tags = {{"NAME", "UPPER(NAME)", "", false, false},
                                                {"ID", "ID", "", true, true},
                                                {"BORN", "BORN", "OK", false, false}};
  // Declared before the table so that it is destroyed after it.
  qv::xbase::Context context;
  qv::xbase::Table table;
  table.create(context, (dir / "T").string(), fields, tags);
  const char* names[] = {"Smith", "jones", "Alvarez", "Nguyen", "Okafor"};
  for (int i = 0; i < 5; ++i) {
    table.append_start();
    table.blank();
    table.field("NAME").assign(names[i]);
    // The numbers fall from 100 through 93, 86 and 79 to 72, so ordering by ID differs from the
    // order of the rows. The two dates below repeat, which gives the BORN tag equal keys.
    table.field("ID").assign_long(100 - i * 7);
    table.field("RATE").assign_double(i * 1.25);
    table.field("BORN").assign(i % 2 ? "19840229" : "20011231");
    table.field("OK").assign_logical(i % 2 == 0);
    // The memos are 20, 170, 470 and 620 characters long; row 2 gets none, so the seed also holds
    // an empty memo field.
    if (i != 2) table.field("NOTES").set_memo(std::string(i * 150 + 20, char('a' + i)));
    table.append();
    // The mark is set after append(), when the row is already in the table, and before unlock()
    // ends the work on it.
    if (i == 3) table.mark_deleted();
    table.unlock();
  }
  // The table is closed before its three files are read from disk. Callers rely on the order of
  // the result: table, memo, index.
  table.close();
  return {read(dir / "T.DBF"), read(dir / "T.DBT"), read(dir / "T.MDX")};
}

void xbase_seeds() {
  const auto files = xbase_table();
  put("qv_xbase_table_fuzz", "with_memo_and_index", join(files));
  // The parts also go out singly, so that the table, memo and index readers each start from a
  // well-formed file of their own.
  put("qv_xbase_table_fuzz", "table_only", files[0]);
  put("qv_xbase_memo_fuzz", "memo", files[1]);
  put("qv_xbase_index_fuzz", "index", files[2]);
  // Inserts (tag 0, 1, 2; some repeated) and erases of what was inserted.
  put("qv_xbase_index_fuzz", "index_with_changes",
      join({files[2], lit("\x00" "A\x01" "\x31" "B\x02" "\x02" "C\x03" "\x80" "A\x01" "\x01" "Z\x09" "\xB1" "B\x02")}));
  // The field names are those of xbase_table(). Between them the expressions mix text, number,
  // date and logical operands, nested calls and the dotted operators.
  const char* expressions[] = {"UPPER(NAME) = \"SMITH\" .AND. ID > 5",
                               "DTOS(BORN) + STR(RATE, 6, 2)",
                               "IIF(OK, SUBSTR(NAME, 2, 3), TRIM(NAME) + \"x\")",
                               "VAL(\"12.5\") * ID - RECNO() # 3 .OR. DELETED()",
                               "CTOD(\"02/29/84\") = BORN .AND. .NOT. \"ab\" $ NAME"};
  for (int i = 0; i < 5; ++i) put("qv_xbase_expression_fuzz", "expr" + std::to_string(i), expressions[i]);
}

// The older address book layouts, written from their descriptors with rows and a memo.
void contactbook_seeds() {
  for (int version : {1, 3, 5, 6}) {
    const fs::path dir = work / ("address" + std::to_string(version));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<qv::xbase::FieldSpec> specs;
    const auto layout = qv::contactbook::LayoutFields(version);
    for (const auto& f : layout) specs.push_back({f.name, f.type, f.width, 0});
    {
      // The inner block ends the life of the table and its context before the files are read back
      // below.
      qv::xbase::Context context;
      qv::xbase::Table table;
      table.create(context, (dir / "ADDRESS").string(), specs);
      for (int row = 0; row < 3; ++row) {
        table.append_start();
        table.blank();
        for (int i = 0; i < table.field_count(); ++i) {
          qv::xbase::Field f = table.field_at(i);
          // Fields are filled by type, since the names and their number change with the layout
          // version. Types other than C, N and M stay blank. Row 2 alone gets memo text, and row 1
          // is marked deleted further down.
          if (f.type() == 'C') f.assign(row == 1 ? "Jones" : "Smith & Co");
          if (f.type() == 'N') f.assign_long(row + 1);
          if (f.type() == 'M') f.set_memo(row == 2 ? "a note\r\nover two lines" : "");
        }
        table.append();
        if (row == 1) table.mark_deleted();
        table.unlock();
      }
    }
    Bytes dbf = read(dir / "ADDRESS.DBF");
    // The table was created without tags, so the index flags are put in by hand from the layout.
    // Field descriptors are 32 bytes long and start at offset 32, with the flag in their last
    // byte: for field 2 that is 32 + 64 + 31 = 127. The size test keeps the loop inside the file.
    for (std::size_t i = 0; i < layout.size() && 32 + 32 * i + 31 < dbf.size(); ++i)
      dbf[32 + 32 * i + 31] = layout[i].indexed ? 1 : 0;
    // A layout without a memo file gives an empty part here, so the table stays the first part and
    // the memo the second. The third part is left empty.
    const Bytes dbt = fs::exists(dir / "ADDRESS.DBT") ? read(dir / "ADDRESS.DBT") : Bytes();
    put("contactbook_upgrade_fuzz", "version" + std::to_string(version), join({dbf, dbt, ""}));
  }
}

// A machine hive with printers, values of every kind, and a user hive.
void registry_seeds() {
  const fs::path root = fresh_root("registry");
  qv::gdi::add_printer("PDF Printer", {"The default", "Office", DMPAPER_LETTER, DMORIENT_PORTRAIT, 300, true});
  // The comma in this name matters, as printer settings such as the device line in win.ini use
  // commas as separators.
  qv::gdi::add_printer("Fax, A4", {});
  qv::gdi::add_printer("Legal Landscape", {"", "", DMPAPER_LEGAL, DMORIENT_LANDSCAPE, 600, false});
  // Read at this point to get a hive with the printers alone; the second reading, after the values
  // below are stored, holds both. This relies on registry changes reaching the file without a
  // separate save.
  const Bytes printers = read(root / "system.reg");
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  const DWORD number = 0x1234;
  // The zero, the 0xFF, the quote and the backslash are values that a text form of the hive can't
  // write as plain characters.
  const BYTE blob[] = {0, 1, 2, 0xFF, '"', '\\'};
  RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("a \"quoted\" \\ text"), 18);
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob);
  // Eleven bytes are two texts of four characters with a NUL each, plus the NUL that ends the
  // list, which is the literal's own terminator. The sizes 18 and 8 of the other texts count their
  // NUL as well.
  RegSetValueExA(key, "Paths", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("C:\\A\0D:\\B\0"), 11);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8);
  RegCloseKey(key);
  const Bytes machine = read(root / "system.reg");
  put("qv_registry_regedit_fuzz", "machine.reg", machine);

  // DEVMODEs: the stored one of the legal printer, and one asking for A4 landscape, 2 copies.
  DEVMODEA dm = *qv::gdi::printer_devmode("Legal Landscape");
  // The DEVMODE goes in as its raw bytes, in the memory layout of the build that makes the seeds.
  put("qv_gdi_printers_fuzz", "printers", join({printers, Bytes(reinterpret_cast<const char*>(&dm), sizeof dm)}));
  // Replaces the whole mask, so just these four members are marked as set. The other members keep
  // the values of the legal printer but are no longer flagged.
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_DUPLEX;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmCopies = 2;
  dm.dmDuplex = 2;
  put("qv_gdi_printers_fuzz", "printers_a4",
      join({machine, Bytes(reinterpret_cast<const char*>(&dm), sizeof dm)}));
}

void tapi_seeds() {
  const fs::path root = fresh_root("tapi");
  // Saving first puts the settings into the new root, from which they are read back in the form
  // the library itself writes.
  qv::tapi::save_simulator_settings(qv::tapi::test::standard_config());
  const Bytes ini = read(root / "tapi" / "simulator.ini");
  put("qv_tapi_settings_fuzz", "simulator", join({ini, read(root / "tapi" / "cardnumbers.ini")}));
  put("qv_profile_ini_fuzz", "simulator.ini", ini);
  // Holds a comment line, an empty value, blanks around the equals sign and in names, a ';' inside
  // a value, and a last line with no equals sign.
  put("qv_profile_ini_fuzz", "win.ini",
      "; comment\r\n[windows]\r\ndevice=PDF Printer,winspool,PDF:\r\n\r\n[Quorvane]\r\nSkin = CORVELA\r\nEmpty=\r\n"
      "[ Spaced Section ]\r\nkey with spaces = value ; not a comment\r\nnovalue\r\n");
  // The options byte, then the address.
  const Bytes addresses[] = {lit("\x00+1 (206) 555-1212"), "\x03+44 20 7946 0000", "\x10" "9W555-0100$",
                             "\x08+1 (206) 976-1234"};
  // The first address begins with a NUL and so needs lit(); the others convert from a plain
  // literal. The third is split after \x10 because the 9 that follows would otherwise be taken
  // into the hex escape.
  for (int i = 0; i < 4; ++i) put("qv_tapi_translate_fuzz", "address" + std::to_string(i), addresses[i]);
}

// The structures the simulator fills for the standard set-up, as telclass fetches them.
template <class T, class Call>
Bytes fetched(Call call) {
  std::vector<std::uint8_t> block(16384, 0);
  auto* s = reinterpret_cast<T*>(block.data());
  // The caller states the room it offers in dwTotalSize, and the call reports in dwUsedSize how
  // much it filled, variable data included. Keeping just that much turns a 16384-byte block into a
  // small seed. A failing call gives empty bytes.
  s->dwTotalSize = static_cast<DWORD>(block.size());
  if (call(s) != 0) return Bytes();
  return Bytes(reinterpret_cast<const char*>(block.data()), s->dwUsedSize);
}

// The initialize calls take a callback, but the structures below are fetched by direct calls, so
// events can be dropped.
void CALLBACK ignore_event(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

void telclass_seeds() {
  fresh_root("telclass");
  // The provider has to be in place before lineInitialize and phoneInitialize, as the simulator
  // behind it supplies the devices that are then asked about.
  qv::tapi::install_provider(std::make_shared<qv::tapi::Simulator>(qv::tapi::test::standard_config()));
  HLINEAPP app = 0;
  DWORD lines = 0;
  lineInitialize(&app, nullptr, ignore_event, "Seeds", &lines);
  HPHONEAPP phones_app = 0;
  DWORD phones = 0;
  phoneInitialize(&phones_app, nullptr, ignore_event, "Seeds", &phones);
  const Bytes caps = fetched<LINETRANSLATECAPS>([&](auto* s) { return lineGetTranslateCaps(app, TAPI_CURRENT_VERSION, s); });
  const Bytes dev = fetched<LINEDEVCAPS>([&](auto* s) { return lineGetDevCaps(app, 1, TAPI_CURRENT_VERSION, 0, s); });
  const Bytes address =
      fetched<LINEADDRESSCAPS>([&](auto* s) { return lineGetAddressCaps(app, 1, 1, TAPI_CURRENT_VERSION, 0, s); });
  const Bytes phone = fetched<PHONECAPS>([&](auto* s) { return phoneGetDevCaps(phones_app, 0, TAPI_CURRENT_VERSION, 0, s); });
  // A call's information with a caller's number and name; a device id holding line 1.
  struct CallInfo {
    LINECALLINFO fixed;
    char texts[32];
  } info{};
  // The three sizes cover the fixed part and the texts behind it, so offsets up to the end of
  // texts lie within the structure.
  info.fixed.dwTotalSize = info.fixed.dwNeededSize = info.fixed.dwUsedSize = sizeof info;
  // Ten digits and a NUL make 11 bytes, and "Smith, Ann" with its NUL another 11, hence the copy
  // of 22. The name therefore starts 11 bytes after the number, and both offsets count from the
  // start of the structure.
  std::memcpy(info.texts, "2065550100\0Smith, Ann\0", 22);
  info.fixed.dwCallerIDFlags = LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME;
  info.fixed.dwCallerIDSize = 11;
  info.fixed.dwCallerIDOffset = sizeof(LINECALLINFO);
  info.fixed.dwCallerIDNameSize = 11;
  info.fixed.dwCallerIDNameOffset = sizeof(LINECALLINFO) + 11;
  struct DeviceId {
    VARSTRING fixed;
    DWORD device;
  } id{};
  id.fixed.dwTotalSize = id.fixed.dwNeededSize = id.fixed.dwUsedSize = sizeof id;
  id.fixed.dwStringFormat = STRINGFORMAT_BINARY;
  // The device number lies directly behind the VARSTRING and is marked as binary, so its size is
  // that of a DWORD with no NUL.
  id.fixed.dwStringSize = sizeof(DWORD);
  id.fixed.dwStringOffset = sizeof(VARSTRING);
  id.device = 1;
  const Bytes call(reinterpret_cast<const char*>(&info), sizeof info);
  const Bytes device(reinterpret_cast<const char*>(&id), sizeof id);
  // The target receives six parts in this fixed order. The seed below holds the first part alone.
  put("telclass_structures_fuzz", "simulator", join({caps, call, dev, address, phone, device}));
  put("telclass_structures_fuzz", "translate_caps_only", caps);
  // Both applications are closed before the provider they use is taken away.
  phoneShutdown(phones_app);
  lineShutdown(app);
  qv::tapi::install_provider(nullptr);
}

void imaging_seeds() {
  qv::test::TiffPage page;
  page.width = 64;
  page.height = 16;
  page.document_name = "Quarterly fax";
  const fs::path one = work / "one.tif";
  qv::test::write_tiff(one, {page});
  // The variants are copies of the first page with a few members changed. This one loses its
  // title, while the grey page keeps it, so the three-page file mixes pages with and without a
  // document name.
  qv::test::TiffPage fine = page;
  fine.y_resolution = 98;
  fine.compression = 1;  // none
  fine.document_name.reset();
  qv::test::TiffPage grey = page;
  grey.bits_per_sample = 8;
  grey.compression = 1;
  grey.photometric = 1;
  const fs::path three = work / "three.tif";
  qv::test::write_tiff(three, {page, fine, grey});
  put("qv_imaging_tiff_fuzz", "g3_one_page.tif", read(one));
  put("qv_imaging_tiff_fuzz", "three_pages.tif", read(three));
  put("faxutil_tiff_title_fuzz", "g3_one_page.tif", read(one));
  put("faxutil_tiff_title_fuzz", "big_endian_title.tif",
      qv::test::tiff_bytes({{{{256, 3, 1, "\0\x40"}, {269, 2, 12, "Cover page\0\0"}}}}, true));

  const auto checker = [](int x, int y) { return uint32_t((x + y) % 2); };
  // Red grows with x and green with y, while blue stays at 0x7F: the pixel (2, 1) is 0x80407F.
  // Different values in the three channels let a swap of channels or rows show.
  const auto colours = [](int x, int y) { return uint32_t(x * 0x400000 + y * 0x4000 + 0x7F); };
  const Bytes bmps[] = {qv::test::make_bmp(5, 3, 1, {0x000000, 0xFFFFFF}, checker),
                        qv::test::make_bmp(4, 4, 4, {0xFF0000, 0x00FF00, 0x0000FF}, checker, true),
                        qv::test::make_bmp(3, 2, 8, {0x102030, 0x405060}, checker, false, 3780),
                        qv::test::make_bmp(3, 3, 24, {}, colours), qv::test::make_bmp(2, 2, 32, {}, colours, true)};
  int n = 0;
  for (const Bytes& bmp : bmps) {
    const std::string name = "bmp" + std::to_string(n++);
    put("qv_imaging_bmp_fuzz", name + ".bmp", bmp);
    // Drops the 14-byte file header, since a bitmap resource starts directly with its BITMAPINFO.
    put("qv_mfc_bitmap_resource_fuzz", name, bmp.substr(14));
    // BITMAPINFO, then the pixels.
    const uint32_t bits_at = uint8_t(bmp[10]) | uint8_t(bmp[11]) << 8;
    put("qv_gdi_dib_fuzz", name, join({bmp.substr(14, bits_at - 14), bmp.substr(bits_at)}));
  }
}

void cover_seeds() {
  using namespace qv::test;
  CoverWriter plain;
  plain.line(3, 1.0, 0, {10, 10}, {200, 10}, {10, 10, 200, 12}, 0x000000)
      .shape("CRectInfo", ShapeSpec{7, 2.0, 0, 1, 32808, {20, 20}, {120, 80}, {20, 20, 120, 80}})
      .shape("CEllipseInfo", ShapeSpec{8, 1.0, 2, 5, 32808, {30, 30}, {90, 60}, {30, 30, 90, 60}})
      .poly(9, 1.0, 0, {{0, 0}, {50, 5}, {25, 40}}, 1, 0x0000FF);
  TextSpec text;
  text.text = "To: {Recipient}";
  text.shape.bounds = {10, 100, 300, 130};
  // The same text goes in twice so that both tag forms occur. Four classes and their objects have
  // used the numbers 1 to 8, so CTextInfo is 9, and the second text is tagged 0x8009.
  plain.text(text).text(text);
  put("faxutil_cover_fuzz", "shapes_and_texts.cov", plain.string());
  // The same bytes serve the archive target too, as the tags and strings in a cover follow the
  // archive's form.
  put("qv_mfc_archive_fuzz", "cover.cov", plain.string());
  CoverWriter small(1728, 1100);
  // The block has a tag and no fields of its own, yet it counts as an object, so the file states
  // two.
  small.bitmap(ShapeSpec{11, 1.0, 0, 5, 32808, {0, 0}, {64, 64}, {0, 0, 64, 64}}, 1, 0, "LOGO.BMP").block();
  put("faxutil_cover_fuzz", "bitmap_and_block.cov", small.string());
}

void call_log_seeds(const fs::path& golden) {
  for (const auto& entry : fs::directory_iterator(golden)) {
    const Bytes bytes = from_hex(read(entry.path()));
    // Seeds are named after the golden file, so the unspecified order of the directory walk
    // doesn't change them. Golden files must differ in more than their extension.
    const std::string name = entry.path().stem().string() + ".log";
    put("phonelog_log_file_fuzz", name, bytes);
    put("qv_mfc_archive_fuzz", name, bytes);
  }
}

// Resource modules, and the dialog and menu templates they hold.
void resource_seeds(const std::vector<fs::path>& modules) {
  // These counters run on across the modules, so the limits hold for the whole corpus and the
  // numbered names don't collide. Modules named earlier on the command line fill the places first.
  int dialogs = 0, menus = 0, accelerators = 0, groups = 0, icons = 0;
  for (const fs::path& module : modules) {
    const Bytes bytes = read(module);
    put("qv_resources_module_fuzz", module.filename().string(), bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto entries = qv::resources::parse_module({data, bytes.size()});
    // A module that can't be parsed has already been stored as a seed of its own; it just yields
    // no templates.
    if (!entries) continue;
    for (const auto& e : *entries) {
      const Bytes body(reinterpret_cast<const char*>(e.data.data()), e.data.size());
      if (e.type == qv::resources::ResourceId(qv::resources::kTypeDialog) && dialogs < 8) {
        put("qv_resources_dialog_fuzz", "dialog" + std::to_string(dialogs), body);
        put("contactbook_dialog_template_controls_fuzz", "dialog" + std::to_string(dialogs), body);
        put("qv_mfc_template_walk_fuzz", "dialog" + std::to_string(dialogs), body);
        ++dialogs;
      }
      if (e.type == qv::resources::ResourceId(qv::resources::kTypeMenu) && menus < 4) {
        // The leading marker makes an empty first part, so the menu is the second part, where the
        // dialogs above are stored without a marker. The counter goes up in the next call, not
        // here, to give both menu seeds the same number.
        put("qv_mfc_template_walk_fuzz", "menu" + std::to_string(menus), std::string(qv::fuzz::kPartMarker) + body);
        put("qv_resources_menu_fuzz", "menu" + std::to_string(menus++), body);
      }
      if (e.type == qv::resources::ResourceId(qv::resources::kTypeAccelerator) && accelerators < 4)
        put("qv_resources_accelerators_icons_fuzz", "accelerators" + std::to_string(accelerators++), body);
      if (e.type == qv::resources::ResourceId(qv::resources::kTypeGroupIcon) && groups < 4)
        put("qv_resources_accelerators_icons_fuzz", "group_icon" + std::to_string(groups++), body);
      if (e.type == qv::resources::ResourceId(qv::resources::kTypeIcon) && icons < 4)
        put("qv_resources_accelerators_icons_fuzz", "icon" + std::to_string(icons++), body);
    }
  }
}

void text_seeds() {
  // The literal is taken by reference so that it keeps its array type; by value it would decay to
  // a pointer and lit() could not know its length or keep the NULs in it.
  const auto t = [](const char* target, const char* name, const auto& literal) { put(target, name, lit(literal)); };
  t("qv_text_printf_fuzz", "widths", "%-8s|%08.3f|%+d|%lu|%I64x|%hc|%ls|%5.2e|%%|%p|%#o|%*d");
  t("qv_text_printf_fuzz", "wsprintf", "%s has %d calls (%u%%), %lX %c%-10.4s");
  t("qv_text_message_fuzz", "inserts", "\x00" "%1 of %2!d! calls to %3!s!%n%0");
  t("qv_text_message_fuzz", "ignore", "\x80%1 %%1 %\\ %. %r%t width%!-10s!");
  t("qv_text_scan_fuzz", "numbers", "12 0x1F -7 abc 3.5\0%d %x %i %3s %f");
  t("qv_text_scan_fuzz", "sets", "(206) 555-1212\0(%[0-9]) %[^-]-%4c%n");
  // The literal is split after \x00 because a hex escape takes in all the hex digits that follow
  // it, and d is one.
  t("qv_text_picture_fuzz", "date", "\x00" "dddd, MMMM dd, yyyy 'at' gg");
  t("qv_text_picture_fuzz", "time", "\x02hh:mm:ss tt H:m:s ''");
  t("qv_text_mbcs_fuzz", "latin1", "Caf\xE9 \x80 na\xEFve \x9F\xFF");
  // Ends with a lead byte that has no second byte after it.
  t("qv_text_mbcs_fuzz", "shift_jis", "\x82\xA0\x82\xA2 \x83\x41 \x81\x40 \xE0\x40 half \x82");
  // Goes from two- to four-byte sequences and ends with ED A0 80, the encoded form of the
  // surrogate D800, which is not valid UTF-8.
  t("qv_text_mbcs_fuzz", "utf8", "\xE2\x82\xAC \xF0\x9F\x93\x9E \xC3\xA9 \xED\xA0\x80");
  t("qvhelp_text_fuzz", "macros", "\x00\x40" "Call %NAME% at %NUMBER%\0%NAME%\0Smith\0%NUMBER%\0555-0100");
  // The split keeps the digits out of the octal escape: \0206 would be read as \020 and then a 6.
  t("qvhelp_text_fuzz", "caller_id", "\x00\x10" "2065551212\0" "206");
  t("qvhelp_text_fuzz", "dbcs", "\x01\x20\x82\xA0%A%\0%A%\0\x83\x41");
  // Has the delimiter named in the first bytes, a comma and doubled quotes inside quoted fields,
  // empty fields, a blank line, and a last record without a line end.
  t("contactbook_delimited_file_fuzz", "quoted", "\x01;\"Lee, Ann\";\"say \"\"hi\"\"\",x\r\n\"\",,\r\n\r\nlast");
  t("contactbook_delimited_file_fuzz", "plain", "\x00\ta\tb,c\r\nd\n\re\r\n");
  t("contactbook_delimited_file_fuzz", "dbcs", "\x05|\x82\xA0|'x|y'\r\n\x82");
  t("qv_user_rtf_fuzz", "plain",
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Call back \\b Smith\\b0\\par two\\tab \\'e9\\u8364?\\par}");
  t("qv_user_rtf_fuzz", "groups", "{\\rtf1{\\*\\generator x;}{\\colortbl;\\red255\\green0\\blue0;}\\line\\{x\\}\\\\}");
}


// Texts for the targets of the shell, the format check, the journal, the settings, the templates
// and the phone query: typical inputs and the edges their readers must refuse.
void more_text_seeds() {
  // As in text_seeds(), the reference keeps the length of the literal. The --QVFZ-- in many of
  // these texts is written between the parts in place of a join() call.
  const auto t = [](const char* target, const char* name, const auto& literal) { put(target, name, lit(literal)); };
  t("qv_text_format_fits_fuzz", "mixed", "\x03\x01\x00\x00%s at %02hd:%02lu %c");
  t("qv_text_format_fits_fuzz", "one_int", "\x01\x00" "Calls: %5d (%-3x%%)");
  t("qv_text_format_fits_fuzz", "phone_slot", "\x02\x00\x01(TRIM(HNUM_%d) = '%s')");
  t("qv_text_format_fits_fuzz", "refused", "\x00%*d %n %f %I64d %ls %");
  t("qv_text_format_fits_fuzz", "two_texts", "\x02\x01\x01%s called %.20s");
  t("qv_text_format_fits_fuzz", "wrong_kind", "\x01\x00%s reads a pointer where an int is given");
  // Gives an empty quoted word, followed by an empty second part.
  t("qv_shell_command_words_fuzz", "empty_word", "\"\"--QVFZ--");
  t("qv_shell_command_words_fuzz", "quoted", "\"C:\\Program Files\\Editor\\edit.exe\" /p \"%1\"--QVFZ--C:\\DATA\\CALL LIST.TXT");
  t("qv_shell_command_words_fuzz", "tabs_unclosed", "  lpr\t-P \"Office  Laser\" %1 \"unclosed--QVFZ--/tmp/a b.txt");
  t("qv_shell_command_words_fuzz", "twice", "notepad.exe /p %1 %1--QVFZ--C:\\NOTES.TXT");
  t("qv_shell_text_layout_fuzz", "narrow", "\x02\x01" "averyveryverylongwordwithoutanyblankatall  two  blanks\n\n\x0c\x0c");
  t("qv_shell_text_layout_fuzz", "no_room", "\x80\x00\xe9t\xe9 \x82\xa0 \x00nul\rcr\r\r\n");
  t("qv_shell_text_layout_fuzz", "tabs_and_feed", "@\x80" "Call list\r\n\tSmith, Ann\t555-0100\r\n\x0cPage two with a line long enough to be wrapped at a blank somewhere along the way\r\n");
  // This and the next three seeds have four parts: a hive in CRLF text, records in LF text, a few
  // binary bytes, and a record to add. Here the 16 binary bytes are all 0xFF, the highest value
  // they can hold.
  t("qv_registry_journal_fuzz", "counter_wraps", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ text\"\r\n\"Number\"=dword:00001234\r\n\r\n--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Printers\\PDF Printer]\n\"Port\"=\"PDF:\"\n\"Blob\"=hex:00,01,ff\n\n--QVFZ--\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Number\"=dword:00000002\n\n");
  // The second part breaks off after "x"= following a complete record, and the binary part is 8
  // bytes long instead of 16.
  t("qv_registry_journal_fuzz", "cut_record_then_append", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ text\"\r\n\"Number\"=dword:00001234\r\n\r\n--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Number\"=dword:00000002\n\n[HKEY_LOCAL_MACHINE\\Cut]\n\"x\"=--QVFZ--\xff\xff\xff\xff\xff\xff\xff\xff--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Printers\\PDF Printer]\n\"Port\"=\"PDF:\"\n\"Blob\"=hex:00,01,ff\n\n");
  t("qv_registry_journal_fuzz", "journal_and_append", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ text\"\r\n\"Number\"=dword:00001234\r\n\r\n--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Number\"=dword:00000002\n\n--QVFZ--\x05\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Printers\\PDF Printer]\n\"Port\"=\"PDF:\"\n\"Blob\"=hex:00,01,ff\n\n");
  // Two markers in a row leave the second part empty.
  t("qv_registry_journal_fuzz", "old_lock_no_journal", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\r\n\"Text\"=\"a \\\"quoted\\\" \\\\ text\"\r\n\"Number\"=dword:00001234\r\n\r\n--QVFZ----QVFZ--\x01\x02\x03\x04\x05\x06\x07\x08--QVFZ--[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Number\"=dword:00000002\n\n");
  t("qvhelp_migration_fuzz", "last_only.ini", "[Quorvane]\r\nLastConfig=Nowhere\r\n");
  // The list has an empty name between two semicolons and a Shop without a section. The values
  // include a hex number, a negative one, one too large for 32 bits, an empty one, and a number
  // with a blank before it and words after it.
  t("qvhelp_migration_fuzz", "two_configs.ini", "[Quorvane]\r\nConfigs=Home; Office;;Shop\r\nLastConfig=Office\r\n\r\n[Config:Home]\r\nPlaybackDevice=2\r\nDefAudioMaxLength=0x40\r\nLocalSystemName=Front desk\r\nAnswerRings=-3\r\nRingFilename=bell.wav\r\nCallerIdEnable=1\r\nLocalAreaCode=206\r\n\r\n[Config:Office]\r\nPollingPeriod=99999999999\r\nGreeting=\r\nHoldRepeatInterval= 30 seconds\r\n");
  t("contactbook_trace_settings_fuzz", "every_level.ini", "\x00[Debug]\r\nDebugLevel=100\r\nDebugPrefix=%s%n%d\r\nOutputDebug=1\r\n");
  t("contactbook_trace_settings_fuzz", "file_and_range.ini", "\x01[Debug]\r\nDebugLevel=4\r\nDebugMinLevel=2\r\nDebugMaxLevel=6\r\nDebugPrefix=PelDB32 tracing prefix\r\nDebugIndent=1\r\nOutputDebug=1\r\nDebugFileAppend=0\r\nDebugDynamicLevels=1\r\n");
  // 65539 is 65536 + 3, so a reader that keeps 16 bits would see level 3.
  t("contactbook_trace_settings_fuzz", "wrapping_levels.ini", "\x02[Debug]\r\nDebugLevel=65539\r\nDebugMaxLevel=-1\r\nDebugIndent=1\r\n");
  // The value itself contains [First Name], which tells apart a reader that takes captions from
  // the template alone and one that also finds them in filled-in text.
  t("contactbook_field_templates_fuzz", "caption_in_value", "{Company}: [Notes]--QVFZ--Acme: called about [First Name] twice");
  t("contactbook_field_templates_fuzz", "empty_tokens", "[]{}[[Notes]]--QVFZ--");
  t("contactbook_field_templates_fuzz", "name_and_company", "[Last Name], [First Name] {Company}--QVFZ--Smith, Ann Quorvane Ltd");
  t("contactbook_field_templates_fuzz", "unclosed", "[First Name][Last Name {Company--QVFZ--AnnLee");
  // Apostrophes stand inside the first part and alone as the third, since they are also the quotes
  // around texts in a query.
  t("contactbook_phone_query_fuzz", "apostrophes", "O'Brien's fax--QVFZ--1-800-FLOWERS--QVFZ--'--QVFZ--+44");
  t("contactbook_phone_query_fuzz", "breakout", "a'+\"'\"+'b\") .OR. .T. .OR. (\"--QVFZ--') .OR. .T. .OR. ('--QVFZ--x--QVFZ--");
  // Starts with the separator, so the first part is empty, and has two parts where its neighbours
  // have four.
  t("contactbook_phone_query_fuzz", "number_only", "--QVFZ--555 0100");
  t("contactbook_phone_query_fuzz", "office", "Office--QVFZ--(206) 555-0100--QVFZ--206--QVFZ--1");
}

}  // namespace

int main(int argc, char** argv) {
  // The output and golden directories are required. Modules may be left out: with argc 3 the range
  // from argv + 3 is empty and no resource seeds are written.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <dir> <golden call-log dir> <resource module>...\n", argv[0]);
    return 2;
  }
  out_dir = argv[1];
  // The process id keeps runs that go on at the same time out of each other's scratch files.
  work = fs::temp_directory_path() / ("qv-fuzz-seeds-" + std::to_string(getpid()));
  fs::create_directories(work);
  xbase_seeds();
  contactbook_seeds();
  registry_seeds();
  tapi_seeds();
  telclass_seeds();
  imaging_seeds();
  cover_seeds();
  call_log_seeds(argv[2]);
  resource_seeds({argv + 3, argv + argc});
  text_seeds();
  more_text_seeds();
  // Removed last, because the seed functions read their files back from here until they are done.
  fs::remove_all(work);
  return 0;
}
