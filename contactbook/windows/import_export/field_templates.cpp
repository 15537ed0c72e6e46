// Field templates: the parser, binding to fields, splitting a text, used labels, replacement.
#include "field_templates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "contactbook/trace.h"
#include "entry_support.h"
#include "grid.h"

// Carries text between templates and table fields. For import, a template is parsed into literal,
// required and optional elements, these are bound to fields by caption, and a text is cut into
// parts that are written to the current row. For export, a template is split once into literals
// and labels, and each fill reads the row that is current at that moment. The element list owns
// its elements, while labels and fields are borrowed and must outlive the objects that point at
// them.
IMPLEMENT_DYNCREATE(CImportField, CObject)
IMPLEMENT_DYNCREATE(CImpReqText, CImportField)
IMPLEMENT_DYNCREATE(CImpReqField, CImportField)
IMPLEMENT_DYNCREATE(CImpOptField, CImportField)

namespace {

constexpr UINT kNotesOmitted = 30015;

// The value a label stands for on the current row.
CString LabelValue(const CFieldLabel& label, BOOL bIncludeNotes) {
  // An unbound label stands for an empty text, so its caption vanishes from the result.
  if (!label.m_pField || !label.m_pField->valid()) return CString();
  const qv::xbase::Field& field = *label.m_pField;
  if (field.name() == "NOTES" && !bIncludeNotes) return qv::contactbook::LoadText(kNotesOmitted);
  if (field.type() != 'M') {
    CString text;
    GetFieldText(text, field);
    return text;
  }
  std::string memo = field.memo();
  while (!memo.empty() && memo.back() == ' ') memo.pop_back();
  return CString(memo.data(), static_cast<int>(memo.size()));
}

// A value's line breaks as the table keeps them: CR LF in a memo (as the notes page writes
// them), one blank in a field of one line.
std::string WithLineBreaks(std::string_view value, std::string_view lineBreak) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    // CR LF counts as one break, a lone CR or LF as one too: with a blank as the break,
    // "a\r\nb\nc" becomes "a b c".
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += lineBreak;
  }
  return out;
}

// Writes the value into the field; true when it was longer than a character field and was cut.
bool WriteField(qv::xbase::Field& field, const CString& strValue) {
  std::string_view value(strValue, static_cast<size_t>(strValue.GetLength()));
  const bool memo = field.type() == 'M';
  // Declared outside the block because the view may point into it until the field is written.
  std::string kept;
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    kept = WithLineBreaks(value, memo ? "\r\n" : " ");
    value = kept;
  }
  if (memo) {
    field.set_memo(value);
    return false;
  }
  field.assign(value);
  // The field keeps its width blank-padded: trailing blanks past it are no loss.
  const size_t end = value.find_last_not_of(' ');
  const size_t length = end == std::string_view::npos ? 0 : end + 1;
  // With a width of 5, "Smith" followed by blanks has length 5 and is no loss, while "Smithy" has
  // 6 and counts as cut. Other field types never report a cut.
  return field.type() == 'C' && length > static_cast<size_t>(field.width());
}

}  // namespace

// Only literals can end a field's capture. In "[A][B]" nothing separates the two, so A takes the
// whole text.
BOOL CImportField::IsTextStart(TCHAR) const { return FALSE; }

BOOL CImpReqText::IsTextStart(TCHAR ch) const { return !m_strText.IsEmpty() && m_strText[0] == ch; }

// "[A], {B}" gives a required A, the literal ", " and an optional B. A bracket that is never
// closed takes the rest of the template as its name. The new elements belong to the list and are
// freed by DeleteImportFields.
void ParseImportTemplate(CObList& elements, const CString& strTemplate) {
  const int n = strTemplate.GetLength();
  for (int i = 0; i < n;) {
    TCHAR c = strTemplate[i];
    if (c == '[' || c == '{') {
      int close = strTemplate.Find(c == '[' ? ']' : '}', i + 1);
      int end = close < 0 ? n : close;
      CString name = strTemplate.Mid(i + 1, end - i - 1);
      // An empty "{}" is kept and can use up a part in Map, while an empty "[]" is dropped.
      if (c == '{') elements.AddTail(new CImpOptField(name));
      else if (!name.IsEmpty()) elements.AddTail(new CImpReqField(name));
      i = close < 0 ? n : close + 1;
      continue;
    }
    int next = i;
    while (next < n && strTemplate[next] != '[' && strTemplate[next] != '{') ++next;
    elements.AddTail(new CImpReqText(strTemplate.Mid(i, next - i)));
    i = next;
  }
}

void MatchImportFields(const CPtrList& labels, CObList& elements) {
  for (POSITION e = elements.GetHeadPosition(); e;) {
    auto* pElement = static_cast<CImportField*>(elements.GetNext(e));
    for (POSITION l = labels.GetHeadPosition(); l;) {
      auto* pLabel = static_cast<const CFieldLabel*>(labels.GetNext(l));
      // The comparison is case-sensitive and covers the whole name. The search does not stop at a
      // match, so of several labels with the same caption the last one counts.
      if (pLabel && pElement->m_strText.Compare(pLabel->m_strCaption) == 0) pElement->m_pField = pLabel->m_pField;
    }
  }
}

void DeleteImportFields(CObList& elements) {
  for (POSITION pos = elements.GetHeadPosition(); pos;) delete elements.GetNext(pos);
  elements.RemoveAll();
}

// Parses the template anew on each call; to map many texts with one template, keep a
// CImportTemplate and call Map.
int MapTemplateToFields(const CPtrList& labels, const CString& strTemplate, const CString& strText) {
  return CImportTemplate(labels, strTemplate).Map(strText);
}

CImportTemplate::CImportTemplate(const CPtrList& labels, const CString& strTemplate) {
  if (strTemplate.IsEmpty()) return;
  ParseImportTemplate(m_elements, strTemplate);
  MatchImportFields(labels, m_elements);
  // The vector gives Map access by index; the pointers in it are still owned by m_elements.
  for (POSITION pos = m_elements.GetHeadPosition(); pos;)
    m_order.push_back(static_cast<CImportField*>(m_elements.GetNext(pos)));
}

CImportTemplate::~CImportTemplate() { DeleteImportFields(m_elements); }

// Works in two passes: the text is cut into parts first, then the parts are handed out, since
// whether an optional field gets one depends on how many there are. Returns the number of values
// that were cut to fit their fields.
int CImportTemplate::Map(const CString& strText) const {
  if (m_order.empty()) return 0;
  const std::vector<CImportField*>& order = m_order;

  // Capture: literals are skipped by their length; a field runs up to the next literal's first
  // character.
  std::vector<CString> parts;
  const int n = strText.GetLength();
  int p = 0, required = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    CImportField* pElement = order[k];
    if (pElement->IsKindOf(RUNTIME_CLASS(CImpReqText))) {
      // The literal is not compared with the text, only its length is skipped, and never past the
      // end.
      p = std::min(n, p + pElement->m_strText.GetLength());
      continue;
    }
    if (pElement->IsKindOf(RUNTIME_CLASS(CImpReqField))) ++required;
    CImportField* pNext = k + 1 < order.size() ? order[k + 1] : nullptr;
    int start = p;
    while (p < n && !(pNext && pNext->IsTextStart(strText[p]))) ++p;
    // An empty capture adds no part, so later parts move up to earlier elements in the second
    // pass.
    if (p > start) parts.push_back(strText.Mid(start, p - start));
  }

  const int count = static_cast<int>(parts.size());
  if (count < required) DebugOutputString(4, "Not enough fields for required data.\n");

  // Assignment: an optional field takes a part only while more parts remain than required fields.
  int k = 0, r = required, q = count, cut = 0;
  for (CImportField* pElement : order) {
    if (k >= count) break;
    bool isRequired = pElement->IsKindOf(RUNTIME_CLASS(CImpReqField));
    bool isOptional = pElement->IsKindOf(RUNTIME_CLASS(CImpOptField));
    if (isRequired) {
      --q;
      --r;
    } else if (isOptional && q > r) {
      --q;
    } else {
      continue;
    }
    if (pElement->m_pField && WriteField(*pElement->m_pField, parts[static_cast<size_t>(k)])) ++cut;
    // The part is used up even when the element is bound to no field, which lets a template skip a
    // piece of the text.
    ++k;
  }
  return cut;
}

// Lists a label once per occurrence, in the order of the labels and not of the template. Each
// match is deleted from a copy of the title, so where one caption contains another, the longer one
// must come first.
void CollectUsedLabels(const CPtrList& sortedLabels, CPtrList& used, const CColumn* pColumn) {
  CString rest = pColumn ? pColumn->m_strTitle : CString();
  for (POSITION pos = sortedLabels.GetHeadPosition(); pos;) {
    void* pItem = sortedLabels.GetNext(pos);
    auto* pLabel = static_cast<const CFieldLabel*>(pItem);
    if (!pLabel || pLabel->m_strCaption.IsEmpty()) continue;
    for (int at; (at = rest.Find(pLabel->m_strCaption)) >= 0;) {
      rest.Delete(at, pLabel->m_strCaption.GetLength());
      used.AddTail(pItem);
    }
  }
}

// Replaces the first occurrence only. The value is not protected from a later search, so repeating
// the call until it returns FALSE would not end if a value contained its own caption.
BOOL ReplaceFieldInTemplate(CString& strText, const CFieldLabel* pLabel, BOOL bIncludeNotes) {
  if (!pLabel || pLabel->m_strCaption.IsEmpty()) return FALSE;
  int at = strText.Find(pLabel->m_strCaption);
  if (at < 0) return FALSE;
  strText = strText.Left(at) + LabelValue(*pLabel, bIncludeNotes) + strText.Mid(at + pLabel->m_strCaption.GetLength());
  return TRUE;
}

// Replaces every occurrence in one go. The template is split before any value is read, so a value
// that looks like a caption stays as it is.
void ReplaceFieldsInTemplate(CString& strText, const CPtrList& labels, BOOL bIncludeNotes) {
  std::string out;
  CTemplateFill(strText, labels).AppendTo(out, bIncludeNotes);
  strText = CString(out.data(), static_cast<int>(out.size()));
}

CTemplateFill::CTemplateFill(const CString& strTemplate, const CPtrList& labels) {
  // The template's text is split by each label's token in list order; a later label searches only
  // what is still template text.
  m_pieces.push_back({std::string(strTemplate, static_cast<size_t>(strTemplate.GetLength())), nullptr, false});
  for (POSITION pos = labels.GetHeadPosition(); pos;) {
    auto* pLabel = static_cast<const CFieldLabel*>(labels.GetNext(pos));
    if (!pLabel || pLabel->m_strCaption.IsEmpty()) continue;
    const std::string token(pLabel->m_strCaption, static_cast<size_t>(pLabel->m_strCaption.GetLength()));
    // Decided once at construction, so labels must have their fields before a template is built
    // from them.
    const bool notes = pLabel->m_pField && pLabel->m_pField->valid() && pLabel->m_pField->name() == "NOTES";
    std::vector<Piece> next;
    for (Piece& piece : m_pieces) {
      if (piece.label) {
        next.push_back(std::move(piece));
        continue;
      }
      // For "[A], [B]" the token "[A]" leaves an empty literal, the label and ", [B]"; the token
      // "[B]" then splits only that last literal.
      size_t from = 0;
      for (size_t at; (at = piece.literal.find(token, from)) != std::string::npos; from = at + token.size()) {
        next.push_back({piece.literal.substr(from, at - from), nullptr, false});
        next.push_back({std::string(), pLabel, notes});
      }
      next.push_back({piece.literal.substr(from), nullptr, false});
    }
    m_pieces = std::move(next);
  }
  // Empty literals write nothing.
  std::erase_if(m_pieces, [](const Piece& piece) { return !piece.label && piece.literal.empty(); });
}

// Appends without clearing, so a caller can gather many rows in one buffer. The pieces do not
// change, which lets one object serve every row.
void CTemplateFill::AppendTo(std::string& out, BOOL bIncludeNotes) const {
  for (const Piece& piece : m_pieces) {
    if (!piece.label) {
      out += piece.literal;
      continue;
    }
    const qv::xbase::Field* field = piece.label->m_pField;
    if (!field || !field->valid()) continue;
    if (piece.notes && !bIncludeNotes) {
      const CString omitted = qv::contactbook::LoadText(kNotesOmitted);
      out.append(omitted, static_cast<size_t>(omitted.GetLength()));
      continue;
    }
    if (field->type() == 'M') {
      // Only trailing blanks go; line breaks inside a memo reach the output.
      std::string memo = field->memo();
      while (!memo.empty() && memo.back() == ' ') memo.pop_back();
      out += memo;
      continue;
    }
    // As GetFieldText reads it: trailing blanks and NULs off, the text up to its first NUL.
    std::string_view raw = field->raw();
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.remove_suffix(1);
    // "Ann", a NUL, "xy" and blanks gives "Ann". Without a NUL, find returns npos and substr takes
    // the whole text.
    out.append(raw.substr(0, raw.find('\0')));
  }
}
