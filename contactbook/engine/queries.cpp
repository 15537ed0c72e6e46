// Query expressions and named calculations of the address book's searches.
#include "contactbook/queries.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

#include "checked_format.h"
#include "contactbook/names.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "xbase/context.h"
#include "kernel/memory.h"
#include "text/format.h"
#include "xbase/expression.h"

namespace {

// The array's size comes from its type, so a full field without a terminator is read no further
// than its end.
template <std::size_t N>
CString Member(const char (&text)[N]) {
  return CString(text, static_cast<int>(strnlen(text, N)));
}

// Puts the operator between terms only: joining B to A with " .OR. " gives "A .OR. B", and an
// empty term leaves the query as it was.
void Join(CString& query, const CString& term, LPCSTR op) {
  if (term.IsEmpty()) return;
  if (!query.IsEmpty()) query += op;
  query += term;
}

// Empty stays empty instead of becoming "()", so that Join can still leave it out.
CString Parenthesised(const CString& query) { return query.IsEmpty() ? query : "(" + query + ")"; }

// Gives the expression a name that a query can call. Callers take null as "not made" and keep it
// out of their lists.
qv::xbase::Calculation* MakeCalculation(qv::xbase::Table& table, LPCSTR name, const CString& expression) {
  qv::xbase::Context* context = table.context();
  if (context == nullptr) return nullptr;
  return context->create_calc(name, qv::xbase::Expression::parse(table, static_cast<LPCSTR>(expression)));
}

using qv::contactbook::FormatArg;
using qv::contactbook::LoadFormat;

}  // namespace

// The result belongs between single quotes. An apostrophe closes the literal, is added in double
// quotes, and the literal opens again: O'Neil in quotes becomes 'O'+"'"+'Neil'.
CString EscapeLiteralText(LPCSTR lpszText) {
  CString out;
  for (const char* p = lpszText ? lpszText : ""; *p; ++p) {
    if (*p == '\'') out += "'+\"'\"+'";
    else out += *p;
  }
  return out;
}

// Null gives an empty literal, so the query still has an operand there.
CString QuoteLiteral(LPCSTR lpszText) { return "'" + EscapeLiteralText(lpszText) + "'"; }

// Order 3 sorts by company, although PersonName writes such a person with the last name first. An
// order outside 0 to 4 gives null.
LPCSTR NameSortExpression(int nOrder) {
  switch (nOrder) {
    case 0: case 2: return "UPPER(LAST_NAME)";
    case 1: case 4: return "UPPER(FIRST_NAME)";
    case 3: return "UPPER(COMPANY)";
    default: return nullptr;
  }
}

// An unknown order is refused before the relation is touched.
BOOL SetNameSortOrder(qv::xbase::Relation& relation, int nOrder) {
  LPCSTR sort = NameSortExpression(nOrder);
  if (sort == nullptr) return FALSE;
  if (relation.set_sort(sort) != 0) {
    DebugOutputString(4, "SortSet failed\n");
    return FALSE;
  }
  return TRUE;
}

// The return value tells whether the question could be put, *pbMember what the answer is. A person
// outside the group gives TRUE with *pbMember FALSE.
BOOL PersonInGroup(BOOL* pbMember, GROUPDAT& table, LONG lGroupID, LONG lPersonID) {
  if (pbMember == nullptr) return FALSE;
  *pbMember = FALSE;
  qv::xbase::Relation relation;
  if (relation.init(table.data) != 0) return FALSE;
  CString query;
  if (!qv::contactbook::FormatChecked(query, IDS_QUERY_GROUP_MEMBER, lGroupID, lPersonID)) return FALSE;
  // The parentheses keep an operator inside the template from binding with the added test. Rows
  // marked as deleted stay in the file until it is packed, so they are ruled out here.
  query = "(" + query + ") .AND. (.NOT. DELETED())";
  if (!qv::contactbook::SetQueryFromString(relation, query, IDS_QUERY_GROUP_MEMBER)) {
    relation.free();
    return FALSE;
  }
  if (relation.lock() != 0) {
    relation.free();
    DebugOutputString(4, "Could not lock the master address record in PersonInGroup\n");
    return FALSE;
  }
  // One matching row is enough; the others are not read.
  if (relation.top() == qv::xbase::kOk) *pbMember = TRUE;
  relation.unlock();
  relation.free();
  return TRUE;
}

// Adds a term about the default connection to strQuery, joined by .OR. to what is there.
void BuildNumberTypeTerm(DWORD dwType, CString& strQuery, LPCSTR lpszAlias) {
  CString digits = GetNumberTypeDigits(dwType);
  // DEF_NUM 0..7 name phone slots: the term asks that the default is a phone number.
  CString term;
  if (lpszAlias) {
    term.Format("((VAL(%s->DEF_NUM) < 8) .AND. ('%s' $ %s->DEFNT_STR))", lpszAlias,
                static_cast<LPCSTR>(digits), lpszAlias);
  } else {
    // Type 2 gives "((VAL(DEF_NUM) < 8) .AND. ('01' $ DEFNT_STR))". The $ operator looks for the
    // digits anywhere in the field, so '0' is also found in a field that holds '01'.
    term.Format("((VAL(DEF_NUM) < 8) .AND. ('%s' $ DEFNT_STR))", static_cast<LPCSTR>(digits));
  }
  Join(strQuery, term, " .OR. ");
}

// Asks whether any phone slot has the type. Each slot's test becomes a named calculation and the
// query just calls the names, so the calculations in calcs must stay until the query is done;
// DeleteCalculations then removes them.
void ConcatNumberTypeQuery(DWORD dwType, CString& strQuery, qv::xbase::Table& table, CPtrList& calcs,
                           LPCSTR lpszAlias) {
  CString digits = GetNumberTypeDigits(dwType);
  const UINT id = lpszAlias ? IDS_QUERY_NUMBER_TYPE_ALIAS : IDS_QUERY_NUMBER_TYPE;
  // The argument kinds must match the order in the calls below: slot, digits, slot, with the alias
  // in front of each slot when there is one.
  const CString templ = lpszAlias ? LoadFormat(id, {FormatArg::Text, FormatArg::Int, FormatArg::Text, FormatArg::Text,
                                                    FormatArg::Int})
                                  : LoadFormat(id, {FormatArg::Int, FormatArg::Text, FormatArg::Int});
  CString inner;
  for (int s = 1; s <= PHONE_SLOT_COUNT; ++s) {
    // A damaged template makes no term; its calculation's name then refuses the whole query.
    CString expression;
    if (lpszAlias) {
      qv::contactbook::FormatChecked(expression, templ, lpszAlias, s, digits, lpszAlias, s);
    } else {
      qv::contactbook::FormatChecked(expression, templ, s, digits, s);
    }
    CString name;
    // Slot 3 and type 2 give N3IS01, which the query calls as "N3IS01 ()". Slot and digits
    // together keep the names of different types apart.
    name.Format("N%dIS%s", s, static_cast<LPCSTR>(digits));
    Join(inner, name + " ()", " .OR. ");
    qv::xbase::Calculation* calc = MakeCalculation(table, name, expression);
    // All slots share one template, so a refusal is reported for the first slot and not repeated
    // for the rest.
    if (calc == nullptr && !expression.IsEmpty() && s == 1) qv::contactbook::ReportRefusedQuery(id, expression);
    DebugOutputString(4, "ConcatNumberTypeQuery created expr4calc %p from %s as %s", static_cast<void*>(calc),
                      static_cast<LPCSTR>(expression), static_cast<LPCSTR>(name));
    // Null stays out, since DeleteCalculations hands over whatever the list holds.
    if (calc) calcs.AddTail(calc);
  }
  Join(strQuery, inner, " .OR. ");
}

namespace {

// Bits in the order the queries take them: fax, data, voice, pager (e-mail comes first).
struct CapabilityBit {
  DWORD bit;
  DWORD type;
};
// Both capability builders walk this table, so a new row adds its term to each of them.
constexpr CapabilityBit kCapabilityBits[] = {{CAPABILITY_FAX, NUMBER_TYPE_FAX},
                                             {CAPABILITY_DATA, NUMBER_TYPE_DATA},
                                             {CAPABILITY_VOICE, NUMBER_TYPE_VOICE},
                                             {CAPABILITY_PAGER, NUMBER_TYPE_PAGER}};
// Inside a relation the field is named through its table's alias.
CString EMailCapability(LPCSTR lpszAlias) {
  // Looks at the first e-mail field alone; an address in a later slot does not count.
  CString term;
  if (lpszAlias) term.Format("TRIM(%s->EMAIL_ADR1) > ' '", lpszAlias);
  else term = "TRIM(EMAIL_ADR1) > ' '";
  return term;
}

}  // namespace

// Asks about the default connection alone. The terms are joined by .OR., so one of the wanted
// capabilities is enough. A mask with none of the known bits gives an empty query.
CString BuildDefaultCapabilityQuery(DWORD dwMask, LPCSTR lpszAlias) {
  CString query;
  if (dwMask & CAPABILITY_EMAIL) query = EMailCapability(lpszAlias);
  for (const auto& c : kCapabilityBits) {
    if (dwMask & c.bit) BuildNumberTypeTerm(c.type, query, lpszAlias);
  }
  return Parenthesised(query);
}

// Like BuildDefaultCapabilityQuery, but every phone slot counts. The query works by name through
// the calculations added to calcs, which the caller has to keep until it is done and then delete.
CString BuildCapabilityQuery(DWORD dwMask, qv::xbase::Table& table, CPtrList& calcs, LPCSTR lpszAlias) {
  CString query;
  if (dwMask & CAPABILITY_EMAIL) query = EMailCapability(lpszAlias);
  for (const auto& c : kCapabilityBits) {
    if (dwMask & c.bit) ConcatNumberTypeQuery(c.type, query, table, calcs, lpszAlias);
  }
  return Parenthesised(query);
}

namespace {

CString PhoneTemplate(const char* text, std::size_t size, UINT id, bool& whole) {
  // A part the connection leaves empty sets no condition, and whole stays true. This keeps "not
  // asked" apart from a template that failed to load.
  if (strnlen(text, size) == 0) return CString();
  CString templ = LoadFormat(id, {FormatArg::Int, FormatArg::Text});
  if (templ.IsEmpty()) whole = false;
  return templ;
}

}  // namespace

// Picks the terms a lookup needs by which parts of the connection are filled. The result holds for
// all slots, so BuildPhoneQuery loads it once.
PhoneTemplates LoadPhoneTemplates(const tagPHONE_CONNECTION& connection) {
  PhoneTemplates t;
  bool whole = true;
  t.strCountry = PhoneTemplate(connection.NUM_CTRY, sizeof connection.NUM_CTRY, IDS_QUERY_PHONE_COUNTRY, whole);
  t.strArea = PhoneTemplate(connection.NUM_AREA, sizeof connection.NUM_AREA, IDS_QUERY_PHONE_AREA, whole);
  t.strNumber = PhoneTemplate(connection.NUM, sizeof connection.NUM, IDS_QUERY_PHONE_NUMBER, whole);
  t.strDescription = PhoneTemplate(connection.NUM_DES, sizeof connection.NUM_DES, IDS_QUERY_PHONE_DESCRIPTION, whole);
  // Without one of its terms the lookup would match more than the connection: a damaged template
  // (named by LoadFormat) leaves no term, so that the lookup finds nobody.
  if (!whole) t = PhoneTemplates();
  return t;
}

// Gives the plain texts to look for, not yet escaped; BuildPhoneSlotCalc does that before they go
// into literals.
PhoneTemplates PhoneConnectionTexts(const tagPHONE_CONNECTION& connection) {
  PhoneTemplates texts;
  texts.strDescription = Member(connection.NUM_DES);
  // Reduced to digits, so that punctuation and letters in the number do not matter: 1-800-CALL
  // becomes 18002255.
  texts.strNumber = MakeDialDigits(Member(connection.NUM));
  texts.strArea = Member(connection.NUM_AREA);
  texts.strCountry = Member(connection.NUM_CTRY);
  return texts;
}

// Joins the terms of one slot with .AND., so all filled parts must match in the same slot. The
// texts must already be escaped. Without templates the result is empty.
CString PhoneSlotExpression(const PhoneTemplates& t, int nSlot, const PhoneTemplates& texts) {
  // Callers count slots from 0, the templates from 1.
  const int slot = nSlot + 1;
  CString terms;
  auto add = [&](const CString& templ, const CString& text) {
    // An empty template stands for a part that was not asked for.
    if (templ.IsEmpty()) return;
    CString term;
    qv::contactbook::FormatChecked(term, templ, slot, text);
    Join(terms, term, " .AND. ");
  };
  add(t.strDescription, texts.strDescription);
  add(t.strNumber, texts.strNumber);
  add(t.strArea, texts.strArea);
  add(t.strCountry, texts.strCountry);
  return Parenthesised(terms);
}

namespace {

// The phone templates are all of a slot's expression outside its literals: when the table refuses
// the expression, each template's own term tells which string is damaged.
void NameRefusedPhoneTerms(const PhoneTemplates& t, qv::xbase::Table& table, const PhoneTemplates& texts) {
  // Ties each template to the string it came from, so that a refused term can be reported under
  // that string's ID.
  const struct {
    CString PhoneTemplates::*part;
    UINT id;
  } parts[] = {{&PhoneTemplates::strCountry, IDS_QUERY_PHONE_COUNTRY},
               {&PhoneTemplates::strArea, IDS_QUERY_PHONE_AREA},
               {&PhoneTemplates::strNumber, IDS_QUERY_PHONE_NUMBER},
               {&PhoneTemplates::strDescription, IDS_QUERY_PHONE_DESCRIPTION}};
  // A table without a field of its layout (named when it opened) refuses the terms that name it:
  // the table is at fault then, not the strings.
  for (const qv::xbase::FieldSpec& f : qv::contactbook::AddressFieldSpecs())
    if (!table.field(f.name).valid()) return;
  qv::xbase::Context* context = table.context();
  // Trial parsing can leave an error in the context. It is cleared at the end only if none was
  // there before, so an earlier error is not lost.
  const int had_error = context ? context->error() : 0;
  for (const auto& p : parts) {
    const CString& templ = t.*(p.part);
    if (templ.IsEmpty()) continue;
    CString term;
    // Slot 1 stands for all, because the templates differ between slots by the number alone.
    qv::contactbook::FormatChecked(term, templ, 1, texts.*(p.part));
    if (!qv::xbase::Expression::parse(table, static_cast<LPCSTR>(term)).valid())
      qv::contactbook::ReportRefusedQuery(p.id, term);
  }
  if (context && had_error == 0) context->clear_error();
}

}  // namespace

// Needs a connection that is not null, which BuildPhoneQuery checks. The call text comes back even
// when the calculation could not be made; the unknown name then makes the query fail instead of
// matching too much.
CString BuildPhoneSlotCalc(const PhoneTemplates& t, ADDRESS& table, int nSlot, const tagPHONE_CONNECTION* pConnection,
                           CPtrList& calcs) {
  PhoneTemplates texts = PhoneConnectionTexts(*pConnection);
  // Done after the number has been reduced to digits, and before the texts are put into the
  // templates' literals.
  for (CString* text : {&texts.strDescription, &texts.strNumber, &texts.strArea, &texts.strCountry})
    *text = EscapeLiteralText(*text);
  CString expression = PhoneSlotExpression(t, nSlot, texts);
  DebugOutputString(4, "Parsing Expressing %s", static_cast<LPCSTR>(expression));
  // The name counts from 0 and the fields from 1: ISNUM0 tests slot 1.
  const CString name = "ISNUM" + CString(std::to_string(nSlot).c_str());
  if (qv::xbase::Calculation* calc = MakeCalculation(table.data, name, expression)) calcs.AddTail(calc);
  else if (nSlot == 0) NameRefusedPhoneTerms(t, table.data, texts);
  return name + " ()";
}

// Gives "(ISNUM0 () .OR. ISNUM1 () ...)" with one call for each phone slot, or an empty query
// without a connection. The calculations in calcs must outlast the use of the query.
CString BuildPhoneQuery(const tagPHONE_CONNECTION* pConnection, ADDRESS& table, CPtrList& calcs) {
  if (pConnection == nullptr) return CString();
  const PhoneTemplates t = LoadPhoneTemplates(*pConnection);
  CString query;
  for (int k = 0; k < PHONE_SLOT_COUNT; ++k) Join(query, BuildPhoneSlotCalc(t, table, k, pConnection, calcs), " .OR. ");
  return Parenthesised(query);
}

// Address and description must match in the same slot, and any slot will do. With both empty no
// slot term is made, and the query takes in every person with a positive ID who is not deleted.
CString BuildEMailQuery(const tagEMAIL_ADDRESS* pEMail) {
  CString address = pEMail ? Member(pEMail->EMAIL_ADR) : CString();
  CString description = pEMail ? Member(pEMail->EMAIL_DES) : CString();
  CString addressTemplate =
      address.IsEmpty() ? CString() : LoadFormat(IDS_QUERY_EMAIL_ADDRESS, {FormatArg::Int, FormatArg::Text});
  CString descriptionTemplate =
      description.IsEmpty() ? CString() : LoadFormat(IDS_QUERY_EMAIL_DESCRIPTION, {FormatArg::Int, FormatArg::Text});
  // Without one of its terms the lookup would match more than asked: it finds nobody instead.
  if ((!address.IsEmpty() && addressTemplate.IsEmpty()) || (!description.IsEmpty() && descriptionTemplate.IsEmpty()))
    return "(.F.)";
  CString groups;
  for (int s = 1; s <= EMAIL_SLOT_COUNT; ++s) {
    CString group;
    CString term;
    if (!addressTemplate.IsEmpty()) {
      qv::contactbook::FormatChecked(term, addressTemplate, s, EscapeLiteralText(address));
      Join(group, term, " .AND. ");
    }
    if (!descriptionTemplate.IsEmpty()) {
      qv::contactbook::FormatChecked(term, descriptionTemplate, s, EscapeLiteralText(description));
      Join(group, term, " .AND. ");
    }
    // The parentheses hold a slot's .AND. terms together between the .OR. operators.
    Join(groups, Parenthesised(group), " .OR. ");
  }
  CString query = Parenthesised(groups);
  // The slot terms were put in parentheses just before, so this condition applies to all of them
  // and not to the last slot alone.
  Join(query, "(PERSON_ID > 0) .AND. (.NOT. DELETED())", " .AND. ");
  return Parenthesised(query);
}

// First and last name are compared as one text with nothing between them, so Ann and Lee match
// AnnLee. A null or empty name gives an empty query.
CString BuildFullNameQuery(LPCSTR lpszName) {
  if (lpszName == nullptr || *lpszName == '\0') return CString();
  return "(TRIM(FIRST_NAME)+TRIM(LAST_NAME)=" + QuoteLiteral(lpszName) + ")";
}

// The context must be the one that made the calculations, and no query that calls them may still
// be in use. The list is emptied, so it keeps no pointers to deleted calculations and can be
// filled again.
void DeleteCalculations(qv::xbase::Context& context, CPtrList& calcs) {
  for (POSITION pos = calcs.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves pos on before the calculation is deleted.
    context.delete_calc(static_cast<qv::xbase::Calculation*>(calcs.GetNext(pos)));
  }
  calcs.RemoveAll();
}

// Keeps digits, turns letters into their keypad digits and drops the rest, so "(02) Ab" gives
// 0222. Null gives an empty text.
CString MakeDialDigits(LPCSTR lpszText) {
  // Indexed by the letter's distance from A: Q is at 16 and gives 7. It must hold 26 digits.
  static constexpr char kKeypad[] = "22233344455566677778889999";
  CString out;
  for (const char* p = lpszText ? lpszText : ""; *p; ++p) {
    char c = *p;
    // Raised to upper case by hand, so that the locale has no say in it.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') out += c;
    else if (c >= 'A' && c <= 'Z') out += kKeypad[c - 'A'];
  }
  return out;
}

// Fills in the numbered inserts of FormatMessage, such as %1, so a translation can change their
// order. The arguments must fit the format, since nothing checks them here.
void FormatMessageString(CString& strOut, LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  LPSTR buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, lpszFormat, 0, 0,
                           reinterpret_cast<LPSTR>(&buffer), 0, &args);
  va_end(args);
  // The pointer is still null if FormatMessage made no buffer, and strOut then keeps its old text.
  if (buffer == nullptr) AfxThrowMemoryException();
  strOut = CString(buffer, static_cast<int>(n));
  // The buffer was allocated by the system with LocalAlloc, so LocalFree has to release it.
  LocalFree(buffer);
}
