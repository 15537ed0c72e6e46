// Field templates: parsed into elements, bound to fields by caption, a text split into the fields
// of a row, and templates filled from a row.
#include "field_templates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace contactbook::test {
namespace {

// Turns a template into strings of the form "class name:text", one for each parsed element in list
// order, so that a test can compare both the kind and the text. The texts are copied out before
// DeleteImportFields, because the elements are heap objects that the list holds by pointer.
std::vector<std::string> Parsed(const char* text) {
  CObList elements;
  ParseImportTemplate(elements, text);
  std::vector<std::string> out;
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    auto* e = static_cast<CImportField*>(elements.GetNext(pos));
    out.push_back(std::string(e->GetRuntimeClass()->m_lpszClassName) + ":" + static_cast<LPCTSTR>(e->m_strText));
  }
  DeleteImportFields(elements);
  return out;
}

TEST(FieldTemplates, ParseIntoRequiredOptionalAndLiteralElements) {
  using V = std::vector<std::string>;
  // An empty "[]" yields no element while an empty "{}" yields an optional one, so "[]{}" gives a
  // single element. A field left open runs to the end of the template. A closing bracket outside a
  // field is literal text, and inside a field just its own kind of closing bracket ends it:
  // "[a{b]" is the field "a{b".
  struct Case {
    const char* text;
    V elements;
  } cases[] = {
      {"", {}},
      {"[First Name] [Last Name]", {"CImpReqField:First Name", "CImpReqText: ", "CImpReqField:Last Name"}},
      {"{Title} x", {"CImpOptField:Title", "CImpReqText: x"}},
      {"[]{}", {"CImpOptField:"}},
      {"[Last Name", {"CImpReqField:Last Name"}},
      {"a]b}c", {"CImpReqText:a]b}c"}},
      {"[a{b]-{c[d}", {"CImpReqField:a{b", "CImpReqText:-", "CImpOptField:c[d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.elements, Parsed(c.text)) << c.text;
}

TEST(FieldTemplates, ElementsAreDynamicallyCreatable) {
  for (CRuntimeClass* rc : {RUNTIME_CLASS(CImportField), RUNTIME_CLASS(CImpReqText), RUNTIME_CLASS(CImpReqField),
                            RUNTIME_CLASS(CImpOptField)}) {
    std::unique_ptr<CObject> made(rc->CreateObject());
    ASSERT_TRUE(made) << rc->m_lpszClassName;
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CImportField)));
    // 0xFFFF is the schema MFC gives to classes that can be created dynamically but not
    // serialized.
    EXPECT_EQ(0xFFFFu, rc->m_wSchema);
  }
  // IsTextStart is true for literal text that begins with the given character. Empty text does not
  // match '\0', although that is what its terminator holds, and a field captioned "-" does not
  // match '-', because its text is a caption and not a separator.
  CImpReqText dash("-x");
  EXPECT_TRUE(dash.IsTextStart('-'));
  EXPECT_FALSE(dash.IsTextStart('x'));
  EXPECT_FALSE(CImpReqText("").IsTextStart('\0'));
  EXPECT_FALSE(CImpReqField("-").IsTextStart('-'));
}

// Opens an address table that holds one person, keyed 7, and leaves that row current, so the tests
// read and write its fields directly. Labels tie captions to those fields and are passed on
// through list_.
class Templates : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{7, "Ann", "Lee", "Acme", {}, "", "", 0, "line one\r\n"}}});
    table_ = book_.GetAddressTable(Tables());
    ASSERT_EQ(0, table_->data.top());
    ASSERT_EQ(0, table_->data.seek(7.0));
  }
  void TearDown() override { table_->data.unlock(); }

  // labels_ owns the label and list_ borrows its address. The address stays valid when the vector
  // grows, because the vector moves the unique_ptr and not the label.
  CFieldLabel* Label(qv::xbase::Field& field, const char* caption) {
    labels_.push_back(std::make_unique<CFieldLabel>(&field, 0, FALSE));
    labels_.back()->m_strCaption = caption;
    list_.AddTail(labels_.back().get());
    return labels_.back().get();
  }
  // Counts the traces so far, not those of one call, so a caller compares the counts from before
  // and after.
  int NotEnoughTraces() const { return static_cast<int>(TracesWith("Not enough fields for required data.").size()); }

  ADDRESS* table_ = nullptr;
  std::vector<std::unique_ptr<CFieldLabel>> labels_;
  CPtrList list_;
};

TEST_F(Templates, MatchBindsByExactCaptionAndTheLastLabelWins) {
  Label(table_->FIRST_NAME, "Name");
  Label(table_->LAST_NAME, "Name");
  Label(table_->TITLE, "title");
  CObList elements;
  ParseImportTemplate(elements, "[Name] [Title] [Nobody]");
  MatchImportFields(list_, elements);
  std::vector<qv::xbase::Field*> bound;
  for (POSITION pos = elements.GetHeadPosition(); pos;) bound.push_back(static_cast<CImportField*>(elements.GetNext(pos))->m_pField);
  // The template parses into five elements: three fields and the two spaces between them. "[Name]"
  // gets LAST_NAME from the second label, "[Title]" stays unbound because the label says "title",
  // and literals have no field.
  EXPECT_EQ((std::vector<qv::xbase::Field*>{&table_->LAST_NAME, nullptr, nullptr, nullptr, nullptr}), bound);
  DeleteImportFields(elements);
  EXPECT_TRUE(elements.IsEmpty());
}

TEST_F(Templates, TextsSplitIntoTheFieldsTheirTemplatesName) {
  Label(table_->FIRST_NAME, "First Name");
  Label(table_->LAST_NAME, "Last Name");
  Label(table_->TITLE, "Title");
  Label(table_->ADDR1, "A");
  Label(table_->ADDR2, "B");
  Label(table_->NOTES, "Notes");
  // A field ends at the first character of the literal after it: "John  Smith" keeps its second
  // space in the last name, and "x-y" against "[A]--[B]" gives A "x" although "--" never occurs.
  // With no literal between them, A takes all of "xy" and B is reported as lacking data. Text for
  // an unknown caption or for "{}" is dropped without a trace.
  struct Case {
    const char* templ;
    const char* text;
    std::vector<std::string> fields;  // first, last, title, A, B, notes
    bool traced;
  } cases[] = {
      {"[First Name] [Last Name]", "John Smith", {"John", "Smith", "", "", "", ""}, false},
      {"[First Name] [Last Name]", "John", {"John", "", "", "", "", ""}, true},
      {"[First Name] [Last Name]", "John  Smith", {"John", " Smith", "", "", "", ""}, false},
      {"{Title} [Last Name]", " Smith", {"", "Smith", "", "", "", ""}, false},
      {"{Title} [Last Name]", "Dr Smith", {"", "Smith", "Dr", "", "", ""}, false},
      {"[A][B]", "xy", {"", "", "", "xy", "", ""}, true},
      {"[A]--[B]", "x-y", {"", "", "", "x", "", ""}, true},
      {"{} [Last Name]", "Dr Smith", {"", "Smith", "", "", "", ""}, false},
      {"{} [Last Name]", "Smith", {"", "Smith", "", "", "", ""}, false},
      {"[] [Last Name", " Smith", {"", "Smith", "", "", "", ""}, false},
      {"[First Name] [Nobody]", "John Smith", {"John", "", "", "", "", ""}, false},
      {"no field", "John", {"", "", "", "", "", ""}, false},
      {"", "John", {"", "", "", "", "", ""}, false},
      {"[Notes]", "a, b", {"", "", "", "", "", "a, b"}, false},
  };
  for (const Case& c : cases) {
    // The cases share one row, so values left by the case before would show up in fields that this
    // template does not name.
    for (qv::xbase::Field* f : {&table_->FIRST_NAME, &table_->LAST_NAME, &table_->TITLE, &table_->ADDR1, &table_->ADDR2})
      f->assign("");
    table_->NOTES.set_memo("");
    int traces = NotEnoughTraces();
    MapTemplateToFields(list_, c.templ, c.text);
    std::vector<std::string> got = {table_->FIRST_NAME.text(), table_->LAST_NAME.text(), table_->TITLE.text(),
                                    table_->ADDR1.text(),      table_->ADDR2.text(),     table_->NOTES.memo()};
    EXPECT_EQ(c.fields, got) << c.templ << " / " << c.text;
    EXPECT_EQ(c.traced, NotEnoughTraces() > traces) << c.templ << " / " << c.text;
  }
}

TEST_F(Templates, TemplatesFillFromTheCurrentRow) {
  // String 30015 stands in for the notes when the notes flag is FALSE.
  TestStrings strings({{30015, "(notes left out)"}});
  // Captions carry their brackets here, unlike in the matching tests, because the replacement
  // looks for the caption as it stands in the text.
  CFieldLabel* first = Label(table_->FIRST_NAME, "[First Name]");
  Label(table_->LAST_NAME, "[Last Name]");
  CFieldLabel* notes = Label(table_->NOTES, "[Notes]");
  struct Case {
    const char* templ;
    BOOL notes;
    const char* filled;
  } cases[] = {
      {"[Last Name], [First Name]", FALSE, "Lee, Ann"},
      {"[First Name] [First Name]", FALSE, "Ann Ann"},
      {"[Nobody] [Last Name]", FALSE, "[Nobody] Lee"},
      {"", FALSE, ""},
      {"[Notes]", FALSE, "(notes left out)"},
      {"[Notes]", TRUE, "line one\r\n"},
  };
  for (const Case& c : cases) {
    CString text = c.templ;
    ReplaceFieldsInTemplate(text, list_, c.notes);
    EXPECT_STREQ(c.filled, text) << c.templ;
  }
  CString text = "[Title]";
  // The result tells whether the caption was found; if not, the text is left as it was.
  EXPECT_FALSE(ReplaceFieldInTemplate(text, first, FALSE));
  EXPECT_STREQ("[Title]", text);
  text = "<[Notes]>";
  EXPECT_TRUE(ReplaceFieldInTemplate(text, notes, FALSE));
  EXPECT_STREQ("<(notes left out)>", text);
  CFieldLabel empty(&table_->TITLE, 0, FALSE);
  EXPECT_FALSE(ReplaceFieldInTemplate(text, &empty, FALSE));
}

// Replacing for as long as the token is found would never end here, since each value puts its own
// token back.
TEST_F(Templates, AValueHoldingItsOwnTokenEndsTheReplacement) {
  table_->FIRST_NAME.assign("[First Name]");
  table_->LAST_NAME.assign("[First Name] [Last Name]");
  Label(table_->FIRST_NAME, "[First Name]");
  Label(table_->LAST_NAME, "[Last Name]");
  CString text = "[Last Name]/[First Name]";
  ReplaceFieldsInTemplate(text, list_, FALSE);
  EXPECT_STREQ("[First Name] [Last Name]/[First Name]", text);
}

}  // namespace
}  // namespace contactbook::test
