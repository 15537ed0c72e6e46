// The control objects' own work beyond one message: texts of any length read back whole, the
// edit's line buffer, rich text streamed in and out, image lists through the handle map, and
// the file dialog's filter, names and answers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user/automation.h"
#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

class Controls : public WinTest {
 protected:
  // A constructor can't use ASSERT_TRUE, which returns from the function it stands in, so a
  // failure here is recorded and the test still runs.
  Controls() {
    EXPECT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  }
  CWnd parent_;
};

TEST_F(Controls, ItemTextsOfAnyLengthComeBackWhole) {
  // At 700 characters the text is longer than a fixed buffer of 256 or 512 bytes, so a getter that
  // read once into such a buffer would return it cut.
  const std::string long_text(700, 'x');
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent_, 1));
  HTREEITEM root = tree.InsertItem("Root");
  HTREEITEM b = tree.InsertItem("Bea", root, TVI_SORT);
  HTREEITEM a = tree.InsertItem(long_text.c_str(), root, TVI_SORT);
  EXPECT_STREQ(tree.GetItemText(a), long_text.c_str());
  EXPECT_EQ(tree.GetChildItem(root), b);  // "Bea" sorts before "xxx..."
  EXPECT_TRUE(tree.ItemHasChildren(root));
  EXPECT_TRUE(tree.SetItemData(b, 42));
  EXPECT_EQ(tree.GetItemData(b), 42u);

  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 100, 100), &parent_, 2));
  list.InsertColumn(0, "Name");
  list.InsertColumn(1, "Number", LVCFMT_RIGHT, 60, 1);
  // The item's index is checked here because the calls below address the item as 0.
  ASSERT_EQ(list.InsertItem(0, "Ann"), 0);
  EXPECT_TRUE(list.SetItemText(0, 1, long_text.c_str()));
  EXPECT_STREQ(list.GetItemText(0, 1), long_text.c_str());
  EXPECT_TRUE(list.SetItemData(0, 7));
  EXPECT_EQ(list.GetItemData(0), 7u);

  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 100), &parent_, 3));
  combo.AddString(long_text.c_str());
  CString text;
  combo.GetLBText(0, text);
  EXPECT_EQ(text.GetLength(), 700);

  CListBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent_, 4));
  box.AddString("one");
  // The string still holds the 700 characters from the combo box. GetText must replace them, not
  // add to them.
  box.GetText(0, text);
  EXPECT_STREQ(text, "one");
}

TEST_F(Controls, EditLineBufferTakesItsSizeFromTheCaller) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 100), &parent_, 5));
  edit.SetWindowText("first line\r\nsecond");
  ASSERT_EQ(edit.GetLineCount(), 2);
  char buffer[8];
  EXPECT_EQ(edit.GetLine(0, buffer, sizeof buffer), 8);  // cut to the buffer, no NUL added
  // The length is passed explicitly because the buffer holds no terminator.
  EXPECT_EQ(std::string(buffer, 8), "first li");
  EXPECT_EQ(edit.GetLine(0, buffer, 1), 0);  // too small for the size word
  edit.SetSel(0, 5);
  // Neither value can be a real result here, so the 0 and 5 below must have been written by
  // GetSel.
  int start = -1, end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
}

TEST_F(Controls, RichTextStreamsInAndOut) {
  // The rich edit class has to be registered before Create can find it by name.
  ASSERT_TRUE(qv::user::register_rich_edit_class());
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 100), &parent_, 6));
  // Serves both directions: as a source it holds the bytes and the read position, as a sink it
  // collects bytes and leaves the position unused.
  struct Cookie {
    std::string bytes;
    std::size_t at = 0;
  } in{"{\\rtf1\\ansi Hello\\par World}"}, out;
  // The callback is a plain function pointer, so the lambda can capture nothing and reaches its
  // state through the cookie.
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, [](DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) -> DWORD {
                  auto* c = reinterpret_cast<Cookie*>(cookie);
                  // Copies no more than the control asked for and no more than is left. Once
                  // everything is read, n is 0, and a count of 0 tells the control that the stream
                  // has ended.
                  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), c->bytes.size() - c->at);
                  std::memcpy(buffer, c->bytes.data() + c->at, n);
                  c->at += n;
                  *pcb = static_cast<LONG>(n);
                  // Zero means success. Another value would stop the streaming and show up in
                  // dwError.
                  return 0;
                }};
  rich.StreamIn(SF_RTF, es);
  EXPECT_EQ(es.dwError, 0u);
  CString text;
  rich.GetWindowText(text);
  EXPECT_STREQ(text, "Hello\r\nWorld");
  rich.SetSel(0, 5);
  EXPECT_STREQ(rich.GetSelText(), "Hello");
  // The whole structure is replaced, which swaps the cookie and the callback and sets dwError back
  // to 0.
  es = EDITSTREAM{reinterpret_cast<DWORD_PTR>(&out), 0, [](DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) -> DWORD {
                    // Appends, because the control may hand over its text in several pieces.
                    reinterpret_cast<Cookie*>(cookie)->bytes.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(cb));
                    *pcb = cb;
                    return 0;
                  }};
  // SF_TEXT asks for plain text, so the RTF codes that went in don't come back out.
  rich.StreamOut(SF_TEXT, es);
  EXPECT_EQ(out.bytes, "Hello\r\nWorld");
}

TEST_F(Controls, ImageListsHaveTemporariesAndPermanentOnesDestroyTheirList) {
  HIMAGELIST raw = ::ImageList_Create(16, 16, ILC_COLOR24, 2, 2);
  CImageList* temporary = CImageList::FromHandle(raw);
  EXPECT_EQ(temporary->GetImageCount(), 0);
  // Deleting a temporary object lets go of the handle without destroying the image list, which the
  // size query below confirms.
  CImageList::DeleteTempMap();
  int cx = 0, cy = 0;
  EXPECT_TRUE(::ImageList_GetIconSize(raw, &cx, &cy));  // still there
  {
    CImageList owner;
    // Attach makes this object the permanent one for the handle. FromHandle then returns it
    // instead of making a temporary, and its destructor destroys the list.
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CImageList::FromHandle(raw), &owner);
  }
  EXPECT_FALSE(::ImageList_GetIconSize(raw, &cx, &cy));  // destroyed with its object
}

TEST_F(Controls, FileDialogTranslatesTheFilterAndSplitsTheChosenName) {
  qv::user::automation::Script script;
  script.on_file_dialog([&](qv::user::automation::FileDialog& f) {
    const OPENFILENAMEA& ofn = f.record();
    // "Text|*.txt|All|*.*||" arrives as NUL-separated pairs.
    const char* p = ofn.lpstrFilter;
    std::vector<std::string> fields;
    // An empty string, the second of two NULs in a row, ends the list. Each step skips the text
    // and its NUL, so "Text" moves the pointer by 5.
    while (*p) {
      fields.emplace_back(p);
      p += fields.back().size() + 1;
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"Text", "*.txt", "All", "*.*"}));
    EXPECT_TRUE(f.choose("C:\\DATA\\export.list.txt"));
  });
  // FALSE makes this a save dialog. The filter is written with bars here, and the rule above sees
  // it after its translation.
  CFileDialog save(FALSE, "txt", "export", OFN_HIDEREADONLY, "Text|*.txt|All|*.*||", &parent_);
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_STREQ(save.GetPathName(), "C:\\DATA\\export.list.txt");
  EXPECT_STREQ(save.GetFileName(), "export.list.txt");
  // The last dot is the one that splits the name: "export.list.txt" gives the extension "txt" and
  // the title "export.list".
  EXPECT_STREQ(save.GetFileExt(), "txt");
  EXPECT_STREQ(save.GetFileTitle(), "export.list");

  qv::user::automation::Script none;  // no rules: each is cancelled
  CFileDialog open(TRUE);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  CPrintDialog print(FALSE);
  EXPECT_EQ(print.DoModal(), IDCANCEL);
  // The newer script recorded the open dialog although the first one is still alive. The print
  // dialog is of another kind and doesn't add to this count.
  EXPECT_EQ(none.count(qv::user::automation::Kind::OpenFile), 1u);
}

}  // namespace
}  // namespace qv::mfc::test
