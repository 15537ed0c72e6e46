// Fuzzes the caller's texts on their way into the phone lookup's query: the input is a number's
// description, digits, area and country code, joined by the part marker, as a caller's record
// brings them. The texts go into the query both ways the lookup builds it: escaped into the text
// of each slot's calculation, and as literals bound into calculations compiled once. Every
// escaped text must parse, both ways must find the same rows, and a person holding exactly the
// caller's texts in a slot must be found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "contactbook/queries.h"
#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "fuzz_input.h"
#include "lookup_support.h"
#include "xbase/context.h"
#include "xbase/relation.h"

namespace {

// The product's phone slot templates (its resource strings 31008, 31010, 31011 and 31012).
PhoneTemplates templates_for(const tagPHONE_CONNECTION& c) {
  PhoneTemplates t;
  if (c.NUM_CTRY[0]) t.strCountry = "(TRIM(NUM_CTRY%d) = '%s')";
  if (c.NUM_AREA[0]) t.strArea = "(TRIM(NUM_AREA%d) = '%s')";
  if (c.NUM[0]) t.strNumber = "(TRIM(HNUM_%d) = '%s')";
  if (c.NUM_DES[0]) t.strDescription = "(UPPER(TRIM(NUM_DES%d)) = UPPER('%s'))";
  return t;
}

template <std::size_t N>
void copy_text(char (&into)[N], std::span<const std::uint8_t> from) {
  const std::size_t n = std::min(from.size(), N - 1);
  if (n > 0) std::memcpy(into, from.data(), n);
  into[n] = 0;
}

std::set<std::uint32_t> found(qv::xbase::Relation& relation, ADDRESS& table) {
  std::set<std::uint32_t> rows;
  for (int rc = relation.top(); rc == qv::xbase::kOk && rows.size() < 8; rc = relation.skip(1))
    rows.insert(table.data.recno());
  return rows;
}

// Whether the field holds the text exactly, as TRIM compares it.
bool holds(const qv::xbase::Field& field, const char* text) {
  const std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(field.width()) || (n > 0 && text[n - 1] == ' ')) return false;
  std::string value(field.raw());
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value == text;
}

struct Book {
  qv::xbase::Context context;
  ADDRESS table;
  Book() {
    const auto dir = qv::fuzz::scratch_dir() / "phones";
    std::filesystem::create_directories(dir);
    if (table.OpenAt(context, (dir / "ADDRESS").string()) != 0) std::abort();
    for (const char* number : {"", "2065550100", "4420794600"}) {
      table.data.append_start();
      table.data.blank();
      table.HNum(0).assign(number);
      table.NumCtry(1).assign("1");
      table.data.append();
      table.data.unlock();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Book book;
  ADDRESS& table = book.table;
  const auto parts = qv::fuzz::split_parts(data, size, 4);
  tagPHONE_CONNECTION caller{};
  copy_text(caller.NUM_DES, parts[0]);
  copy_text(caller.NUM, parts[1]);
  copy_text(caller.NUM_AREA, parts[2]);
  copy_text(caller.NUM_CTRY, parts[3]);
  const PhoneTemplates templates = templates_for(caller);

  // The first person holds the caller's texts in slot 1.
  const CString digits = MakeDialDigits(caller.NUM);
  if (table.data.go(1) != qv::xbase::kOk || table.data.lock_record() != 0) return 0;
  table.NumDes(0).assign(caller.NUM_DES);
  table.HNum(0).assign(static_cast<LPCSTR>(digits));
  table.NumArea(0).assign(caller.NUM_AREA);
  table.NumCtry(0).assign(caller.NUM_CTRY);
  table.data.unlock();
  const bool held = holds(table.NumDes(0), caller.NUM_DES) && holds(table.HNum(0), digits) &&
                    holds(table.NumArea(0), caller.NUM_AREA) && holds(table.NumCtry(0), caller.NUM_CTRY);

  CPtrList calcs;
  CString query;
  for (int slot = 0; slot < PHONE_SLOT_COUNT; ++slot) {
    if (slot) query += " .OR. ";
    query += BuildPhoneSlotCalc(templates, table, slot, &caller, calcs);
  }
  std::set<std::uint32_t> parsed;
  const bool any = !templates.strNumber.IsEmpty() || !templates.strArea.IsEmpty() ||
                   !templates.strCountry.IsEmpty() || !templates.strDescription.IsEmpty();
  if (any) {
    // Text from outside stays inside its literal: every slot's calculation parses.
    if (calcs.GetCount() != PHONE_SLOT_COUNT) std::abort();
    qv::xbase::Relation relation;
    if (relation.init(table.data) != 0 || relation.set_query(static_cast<LPCSTR>("(" + query + ")")) != 0) std::abort();
    parsed = found(relation, table);
    relation.free();
    if (held && !parsed.count(1)) std::abort();
  }
  DeleteCalculations(book.context, calcs);

  auto prepared = qv::contactbook::PreparedPhoneLookup::Make(templates, table);
  if (any && prepared->Usable() && found(prepared->Bind(caller), table) != parsed) std::abort();
  return 0;
}
