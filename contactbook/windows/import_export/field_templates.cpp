// Field templates: the parser, binding to fields, splitting a text, used labels, replacement.
#include "field_templates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "contactbook/trace.h"
#include "entry_support.h"
#include "grid.h"

IMPLEMENT_DYNCREATE(CImportField, CObject)
IMPLEMENT_DYNCREATE(CImpReqText, CImportField)
IMPLEMENT_DYNCREATE(CImpReqField, CImportField)
IMPLEMENT_DYNCREATE(CImpOptField, CImportField)

namespace {

constexpr UINT kNotesOmitted = 30015;

// The value a label stands for on the current row.
CString LabelValue(const CFieldLabel& label, BOOL bIncludeNotes) {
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

void WriteField(qv::xbase::Field& field, const CString& strValue) {
  std::string_view value(strValue, static_cast<size_t>(strValue.GetLength()));
  if (field.type() == 'M') field.set_memo(value);
  else field.assign(value);
}

}  // namespace

BOOL CImportField::IsTextStart(TCHAR) const { return FALSE; }

BOOL CImpReqText::IsTextStart(TCHAR ch) const { return !m_strText.IsEmpty() && m_strText[0] == ch; }

void ParseImportTemplate(CObList& elements, const CString& strTemplate) {
  const int n = strTemplate.GetLength();
  for (int i = 0; i < n;) {
    TCHAR c = strTemplate[i];
    if (c == '[' || c == '{') {
      int close = strTemplate.Find(c == '[' ? ']' : '}', i + 1);
      int end = close < 0 ? n : close;
      CString name = strTemplate.Mid(i + 1, end - i - 1);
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
      if (pLabel && pElement->m_strText.Compare(pLabel->m_strCaption) == 0) pElement->m_pField = pLabel->m_pField;
    }
  }
}

void DeleteImportFields(CObList& elements) {
  for (POSITION pos = elements.GetHeadPosition(); pos;) delete elements.GetNext(pos);
  elements.RemoveAll();
}

void MapTemplateToFields(const CPtrList& labels, const CString& strTemplate, const CString& strText) {
  if (strTemplate.IsEmpty()) return;
  CObList elements;
  ParseImportTemplate(elements, strTemplate);
  if (elements.IsEmpty()) return;
  MatchImportFields(labels, elements);

  std::vector<CImportField*> order;
  for (POSITION pos = elements.GetHeadPosition(); pos;) order.push_back(static_cast<CImportField*>(elements.GetNext(pos)));

  // Capture: literals are skipped by their length; a field runs up to the next literal's first
  // character.
  std::vector<CString> parts;
  const int n = strText.GetLength();
  int p = 0, required = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    CImportField* pElement = order[k];
    if (pElement->IsKindOf(RUNTIME_CLASS(CImpReqText))) {
      p = std::min(n, p + pElement->m_strText.GetLength());
      continue;
    }
    if (pElement->IsKindOf(RUNTIME_CLASS(CImpReqField))) ++required;
    CImportField* pNext = k + 1 < order.size() ? order[k + 1] : nullptr;
    int start = p;
    while (p < n && !(pNext && pNext->IsTextStart(strText[p]))) ++p;
    if (p > start) parts.push_back(strText.Mid(start, p - start));
  }

  const int count = static_cast<int>(parts.size());
  if (count < required) DebugOutputString(4, "Not enough fields for required data.\n");

  // Assignment: an optional field takes a part only while more parts remain than required fields.
  int k = 0, r = required, q = count;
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
    if (pElement->m_pField) WriteField(*pElement->m_pField, parts[static_cast<size_t>(k)]);
    ++k;
  }
  DeleteImportFields(elements);
}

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

BOOL ReplaceFieldInTemplate(CString& strText, const CFieldLabel* pLabel, BOOL bIncludeNotes) {
  if (!pLabel || pLabel->m_strCaption.IsEmpty()) return FALSE;
  int at = strText.Find(pLabel->m_strCaption);
  if (at < 0) return FALSE;
  strText = strText.Left(at) + LabelValue(*pLabel, bIncludeNotes) + strText.Mid(at + pLabel->m_strCaption.GetLength());
  return TRUE;
}

void ReplaceFieldsInTemplate(CString& strText, const CPtrList& labels, BOOL bIncludeNotes) {
  // The text as pieces of the template (searched) and values put in (never searched again).
  struct Piece {
    CString text;
    bool isTemplate;
  };
  std::vector<Piece> pieces{{strText, true}};
  for (POSITION pos = labels.GetHeadPosition(); pos;) {
    auto* pLabel = static_cast<const CFieldLabel*>(labels.GetNext(pos));
    if (!pLabel || pLabel->m_strCaption.IsEmpty()) continue;
    const CString& token = pLabel->m_strCaption;
    std::vector<Piece> next;
    bool valueMade = false;
    CString value;
    for (Piece& piece : pieces) {
      if (!piece.isTemplate) {
        next.push_back(std::move(piece));
        continue;
      }
      int from = 0;
      for (int at; (at = piece.text.Find(token, from)) >= 0; from = at + token.GetLength()) {
        if (!valueMade) {
          value = LabelValue(*pLabel, bIncludeNotes);
          valueMade = true;
        }
        next.push_back({piece.text.Mid(from, at - from), true});
        next.push_back({value, false});
      }
      next.push_back({piece.text.Mid(from), true});
    }
    pieces = std::move(next);
  }
  strText.Empty();
  for (const Piece& piece : pieces) strText += piece.text;
}
