// Field templates of the import and the export: "[Name]" a required field token, "{Name}" an
// optional one, other text literal. The import splits a column's text by its template into the
// fields the tokens name; the export and the address list viewer fill templates from a row.
#pragma once

#include <string>
#include <vector>

#include "contactbook/engine_helpers.h"
#include "mfc/collections.h"
#include "mfc/object.h"
#include "xbase/table.h"

class CColumn;

// The base element: its text (the literal, or the token's field name) and the field it is bound to.
class CImportField : public CObject {
  DECLARE_DYNCREATE(CImportField)
 public:
  CImportField() = default;
  explicit CImportField(const CString& strText) : m_strText(strText) {}
  // Whether a piece of text that starts with ch begins here.
  virtual BOOL IsTextStart(TCHAR ch) const;

  CString m_strText;
  qv::xbase::Field* m_pField = nullptr;
};

// Literal text between fields.
class CImpReqText : public CImportField {
  DECLARE_DYNCREATE(CImpReqText)
 public:
  CImpReqText() = default;
  explicit CImpReqText(const CString& strText) : CImportField(strText) {}
  BOOL IsTextStart(TCHAR ch) const override;
};

// "[" name "]".
class CImpReqField : public CImportField {
  DECLARE_DYNCREATE(CImpReqField)
 public:
  CImpReqField() = default;
  explicit CImpReqField(const CString& strText) : CImportField(strText) {}
};

// "{" name "}".
class CImpOptField : public CImportField {
  DECLARE_DYNCREATE(CImpOptField)
 public:
  CImpOptField() = default;
  explicit CImpOptField(const CString& strText) : CImportField(strText) {}
};

// Appends the template's elements to the list in template order; the caller deletes them.
void ParseImportTemplate(CObList& elements, const CString& strTemplate);
// Binds each element whose text equals a label's caption (exactly) to the label's field; the last
// matching label wins. Labels: CFieldLabel pointers.
void MatchImportFields(const CPtrList& labels, CObList& elements);
// Deletes the elements and empties the list.
void DeleteImportFields(CObList& elements);
// Splits strText by the template and writes the pieces into the bound fields of the table's
// current row: optional fields take pieces only while more pieces remain than required fields.
// The import dialog's MapFieldToRecord with its own label list.
// Answers the number of values that were longer than their character fields and were cut.
int MapTemplateToFields(const CPtrList& labels, const CString& strTemplate, const CString& strText);
// The same with the template parsed and bound once, for the records of a whole run (the labels'
// fields must outlive it).
class CImportTemplate {
 public:
  CImportTemplate(const CPtrList& labels, const CString& strTemplate);
  ~CImportTemplate();
  CImportTemplate(const CImportTemplate&) = delete;
  CImportTemplate& operator=(const CImportTemplate&) = delete;
  int Map(const CString& strText) const;

 private:
  CObList m_elements;
  std::vector<CImportField*> m_order;
};

// Appends to pUsed, once per occurrence, each label (of the list, in its order) whose caption
// occurs in the column's title, each occurrence counted once.
void CollectUsedLabels(const CPtrList& sortedLabels, CPtrList& used, const CColumn* pColumn);

// Replaces the first occurrence of the label's caption in strText by the field's value on the
// current row (trailing blanks removed; the resource string 30015 for the notes unless
// bIncludeNotes); FALSE, strText unchanged, when the caption does not occur (or is empty).
BOOL ReplaceFieldInTemplate(CString& strText, const CFieldLabel* pLabel, BOOL bIncludeNotes);
// Every label's tokens in a template, label by label in list order, replaced by their values.
// Only the template's own text is searched, never a value put in: a value that holds a caption
// stays as it is, and the replacement ends.
void ReplaceFieldsInTemplate(CString& strText, const CPtrList& labels, BOOL bIncludeNotes);

// A template parsed once for filling row after row (what ReplaceFieldsInTemplate does in one go):
// its literal pieces in order, with the labels whose values stand between them.
class CTemplateFill {
 public:
  CTemplateFill(const CString& strTemplate, const CPtrList& labels);
  // Appends the template filled from the table's current row.
  void AppendTo(std::string& out, BOOL bIncludeNotes) const;

 private:
  struct Piece {
    std::string literal;                 // when label is null
    const CFieldLabel* label = nullptr;  // a token: the value of its field
    bool notes = false;                  // the label's field is NOTES
  };
  std::vector<Piece> m_pieces;
};
