// The entry print dialog and the printed pages of persons.
#include "entry_print_dialog.h"

#include <cstdlib>
#include <cstring>

#include "../../engine/checked_format.h"
#include "../../engine/entry_support.h"
#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/items.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/tables.h"
#include "gdi/gdi.h"
#include "kernel/memory.h"
#include "../../engine/service_state.h"
#include "user/ctl3d.h"
#include "../../engine/window_points.h"
#include "xbase/relation.h"

using qv::contactbook::FormatChecked;

namespace {

constexpr UINT kStrDocName = 40043, kStrHeading = 32000, kStrCityLine = 32055, kStrSpeedDial = 32004;
constexpr UINT kStrNumbersTitle = 32001, kStrNumberLine = 32005, kStrCallTitle = 32003;
// A number without an area code: country code, number and type, with no empty parentheses.
constexpr UINT kStrNumberLineNoArea = 32006;
constexpr UINT kStrDoNotRing = 32049, kStrGreeting = 32050, kStrOtherRing = 32051, kStrDoNotAnswer = 32052;
constexpr UINT kStrHangUp = 32053, kStrNotesTitle = 32054, kStrFace = 40083, kStrCharset = 40090;

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Record fields are fixed character arrays, so an empty one is told by its first character.
bool Filled(const char* field) { return field[0] != '\0'; }

// The name of a number type as printed: 24 for type 0, 23 for 1, 25, 28, 22, 26, 27 for 2 to 6.
CString NumberTypeName(DWORD type) {
  static const UINT kNames[] = {24, 23, 25, 28, 22, 26, 27};
  // DWORD is unsigned, so one comparison covers every type outside the table, which gives an empty
  // name. Type 3, for instance, loads string 28.
  return type < sizeof kNames / sizeof kNames[0] ? Loaded(kNames[type]) : CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CEntryPrintDialog, CPrintDialog)
  ON_BN_CLICKED(IDC_PRINT_SELECTION, OnSelectionClicked)
  ON_BN_CLICKED(IDC_PRINT_ALL, OnAllClicked)
END_MESSAGE_MAP()

CEntryPrintDialog::CEntryPrintDialog(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, WORD wKey, BOOL bPrintSetupOnly,
                                     CWnd* pParent)
    : CPrintDialog(bPrintSetupOnly, PD_COLLATE | PD_HIDEPRINTTOFILE, pParent),
      m_pEntry(pEntry),
      m_pAddressBook(pAddressBook),
      m_wKey(wKey) {
  m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
  // PrintEntries creates the printer DC itself after it has changed the copy count in the device
  // mode, so the dialog must not return one of its own.
  m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNDC);
  m_pd.hInstance = AfxGetResourceHandle();
  m_pd.lpPrintTemplateName = MAKEINTRESOURCE(IDD_ENTRY_PRINT);
  // The default choice; RunEntryPrintDialog overwrites it before the dialog opens, and
  // OnInitDialog sets the buttons from it.
  m_nRange[0] = PRINT_RANGE_ALL;
}

void CEntryPrintDialog::DoDataExchange(CDataExchange* pDX) {
  CPrintDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PRINT_SELECTION, m_btnSelection);
  DDX_Control(pDX, IDC_PRINT_ALL, m_btnAll);
}

BOOL CEntryPrintDialog::OnInitDialog() {
  RECT client{};
  GetClientRect(&client);
  // The window size is rebuilt from the client area plus a frame on both sides and the caption,
  // then half of what the screen leaves over centres it.
  const int width = client.right + 2 * ::GetSystemMetrics(SM_CXDLGFRAME);
  const int height = client.bottom + 2 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
  MoveWindow((::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
             TRUE);
  CPrintDialog::OnInitDialog();
  ::Ctl3dSubclassDlgEx(m_hWnd, 0xFFFF);
  // This must follow the base OnInitDialog, whose data exchange attaches the two button members;
  // SetCheck needs their windows.
  const BOOL selection = m_nRange[0] == PRINT_RANGE_SELECTION;
  m_btnSelection.SetCheck(selection ? 1 : 0);
  m_btnAll.SetCheck(selection ? 0 : 1);
  return TRUE;
}

void CEntryPrintDialog::OnSelectionClicked() {
  // The handlers switch the pair by hand: a click on the button already checked changes nothing.
  if (m_btnSelection.GetCheck()) return;
  m_nRange[0] = PRINT_RANGE_SELECTION;
  m_btnSelection.SetCheck(1);
  m_btnAll.SetCheck(0);
}

void CEntryPrintDialog::OnAllClicked() {
  if (m_btnAll.GetCheck()) return;
  m_btnAll.SetCheck(1);
  m_btnSelection.SetCheck(0);
}

// ---- the run ------------------------------------------------------------------------------------

void CEntryPrintDialog::PrintEntries() {
  CONTACTBOOK_MANAGE_STATE();
  // Copies are made by repeating the document here. The driver's own count is set to 1 before the
  // DC is created, or it would multiply them again: 3 copies would come out as 9.
  int copies = 1;
  if (m_pd.hDevMode) {
    if (auto* dm = static_cast<DEVMODEA*>(::GlobalLock(m_pd.hDevMode))) {
      copies = static_cast<short>(dm->dmCopies);
      dm->dmCopies = 1;
      ::GlobalUnlock(m_pd.hDevMode);
    }
  }
  m_hPrinterDC = CreatePrinterDC();
  if (m_hPrinterDC) {
    // Each copy is a print job of its own; when one cannot be started, the remaining copies are
    // dropped, and the DC is still deleted below.
    for (int copy = 1; copy <= copies; ++copy) {
      if (!StartPrintDoc()) break;
      if (PrintAll()) {
        m_nRange[0] = PRINT_RANGE_ALL;
        PrintAllEntries();
      } else if (PrintSelection()) {
        m_nRange[0] = PRINT_RANGE_SELECTION;
        PrintSelectedEntry();
      }
      EndPrintDoc();
    }
    ::DeleteDC(m_hPrinterDC);
  }
  m_hPrinterDC = nullptr;
}

BOOL CEntryPrintDialog::StartPrintDoc() {
  // The name is kept in a local because the DOCINFO holds only a pointer into it, which must stay
  // valid through StartDoc.
  const CString name = Loaded(kStrDocName);
  DOCINFOA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.lpszDocName = name;
  info.lpszOutput = nullptr;
  // StartDoc gives a job number above zero on success.
  return ::StartDocA(m_hPrinterDC, &info) > 0;
}

void CEntryPrintDialog::EndPrintDoc() { ::EndDoc(m_hPrinterDC); }

void CEntryPrintDialog::PrintAllEntries() {
  // The run opens a table of its own, so moving through all rows leaves the position of the
  // address book's table alone.
  ADDRESS table;
  if (table.Open(GetDatabaseApp()->m_context) != 0) {
    table.Close();
    return;
  }
  qv::xbase::Relation relation;
  if (relation.init(table.data) == 0) {
    relation.set_type(0, qv::xbase::kRelateScan);
    // The steps depend on each other from left to right, and the first failure skips the printing.
    // The lock comes last, so unlock below runs only when it was obtained; the loop then calls top
    // again to start in the name order.
    if (relation.top() == qv::xbase::kOk && SetNameSortOrder(relation, 0) && relation.lock() == 0) {
      for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
        // Deleted rows and rows with a nonzero MAPI_ENTRY get no page.
        if (table.data.deleted() || table.MAPI_ENTRY.as_long() != 0) continue;
        CPersonEntry person(table.PERSON_ID.as_long(), &table, nullptr);
        // The person's page moves the table; the relation's own order goes on from its row.
        const auto row = table.data.recno();
        PrintEntry(&person);
        // PrintPerson seeks in this same table, so the row is put back before the relation skips
        // to the next one.
        table.data.go(row);
      }
      relation.unlock();
    }
  }
  // The relation works on the table's data and is therefore released before the table closes.
  relation.free();
  table.Close();
}

void CEntryPrintDialog::PrintSelectedEntry() { PrintEntry(m_pEntry); }

void CEntryPrintDialog::PrintEntry(ADDR_ENTRY* pEntry) {
  // RunEntryPrintDialog clears the entry when it went away during the dialog, so null is an
  // expected value here and prints no page.
  if (pEntry == nullptr) return;
  if (pEntry->IsKindOf(RUNTIME_CLASS(CGroupEntry)) || pEntry->IsKindOf(RUNTIME_CLASS(CCompanyEntry))) {
    PrintMembers(pEntry);
  } else if (pEntry->IsKindOf(RUNTIME_CLASS(CPersonEntry))) {
    PrintPerson(static_cast<CPersonEntry*>(pEntry));
  }
}

void CEntryPrintDialog::PrintMembers(ADDR_ENTRY* pEntry) {
  if (m_pAddressBook == nullptr) return;
  // Only direct children that are persons are printed; a group among the members is passed over,
  // not descended into. The children are those shown under the registration m_wKey.
  for (ADDR_ENTRY* child = m_pAddressBook->GetChildByKey(m_wKey, pEntry); child;
       child = m_pAddressBook->GetNextSiblingByKey(m_wKey, child)) {
    if (child->IsKindOf(RUNTIME_CLASS(CPersonEntry))) PrintPerson(static_cast<CPersonEntry*>(child));
  }
}

void CEntryPrintDialog::PrintPerson(CPersonEntry* pPerson) {
  ADDRESS* table = pPerson->m_pADDRESS;
  // The person is looked up again by id, so the page shows what the table holds now. Without a
  // table, with an empty one or with an unknown id nothing is printed.
  if (table == nullptr || table->data.top() != qv::xbase::kOk) return;
  if (table->data.seek(static_cast<double>(pPerson->m_lID)) != qv::xbase::kOk) return;
  LPVOID block = nullptr;
  // The block starts zeroed, so fields that are not filled in read as empty strings and cleared
  // options.
  AllocGlobalZeroed(sizeof(tagADDR_RECORD), &block);
  auto* record = static_cast<tagADDR_RECORD*>(block);
  if (record == nullptr) return;
  CopyToAddressRecord(record, *table);
  PrintEntryBlock(record);
  // The notes are a block of their own whose pointer lies in the record, so they are freed first.
  if (record->lpszNotes) FreeGlobal(record->lpszNotes);
  FreeGlobal(record);
}

// ---- the page -----------------------------------------------------------------------------------

void CEntryPrintDialog::SelectBlockFont(int nWeight) {
  // Callers set m_nLineHeight before this call, because a positive height asks for a font whose
  // whole cell fits that line. Each call needs its DeleteBlockFont before the next one: the
  // members hold a single font and would lose the earlier handle.
  const CString face = Loaded(kStrFace);
  const int charset = std::atoi(Loaded(kStrCharset));
  m_hFont = ::CreateFontA(m_nLineHeight, 0, 0, 0, nWeight, FALSE, FALSE, FALSE, static_cast<DWORD>(charset), 0, 0, 0, 0,
                          face);
  m_hOldFont = ::SelectObject(m_hPrinterDC, m_hFont);
}

void CEntryPrintDialog::DeleteBlockFont() {
  // GDI does not delete an object that is still selected in a DC, so the former font goes back
  // first.
  if (m_hOldFont) ::SelectObject(m_hPrinterDC, m_hOldFont);
  if (m_hFont) ::DeleteObject(m_hFont);
  m_hFont = nullptr;
  m_hOldFont = nullptr;
}

void CEntryPrintDialog::Line(const char* text) {
  ::TextOutA(m_hPrinterDC, m_x, m_y, text, static_cast<int>(std::strlen(text)));
  // An empty text also moves down one line. There is no page check here; the blocks that can run
  // long call NewPageIfNeeded after their lines.
  m_y += m_nLineHeight;
}

BOOL CEntryPrintDialog::NewPageIfNeeded() {
  // The test looks at where the next line would start. With a page height of 3300 and a margin of
  // 300, a line at 3000 still goes on this page and one at 3001 starts a new page.
  if (m_y <= m_nPageHeight - Margin()) return FALSE;
  ::EndPage(m_hPrinterDC);
  ::StartPage(m_hPrinterDC);
  m_y = Margin();
  return TRUE;
}

void CEntryPrintDialog::DrawSeparator(int nPenWidth) {
  HPEN pen = ::CreatePen(PS_SOLID, nPenWidth, RGB(0, 0, 0));
  HGDIOBJ old = ::SelectObject(m_hPrinterDC, pen);
  // The rule is drawn through the middle of the current line height and leaves m_y alone, so
  // callers add the space below it themselves.
  const int y = m_y + m_nLineHeight / 2;
  ::MoveToEx(m_hPrinterDC, m_x, y, nullptr);
  ::LineTo(m_hPrinterDC, m_nPageWidth - Margin(), y);
  ::SelectObject(m_hPrinterDC, old);
  ::DeleteObject(pen);
}

void CEntryPrintDialog::PrintEntryBlock(const tagADDR_RECORD* r) {
  ::StartPage(m_hPrinterDC);
  m_nPageWidth = ::GetDeviceCaps(m_hPrinterDC, HORZRES);
  m_nPageHeight = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
  m_nResolution = ::GetDeviceCaps(m_hPrinterDC, LOGPIXELSX);
  const int D = m_nResolution, M = Margin();
  // Line heights are fractions of an inch in printer dots, cut to whole numbers. At 300 dots per
  // inch T is 43 for plain text, S is 52 for block titles and H is 64 for the heading.
  const auto T = static_cast<WORD>(D * 0.145);
  const auto S = static_cast<WORD>(D * 0.174);
  const auto H = static_cast<WORD>(T * 1.5);
  // Every person starts on a fresh page at the margin, whatever position the previous one left
  // behind.
  m_x = M;
  m_y = M;
  m_nLineHeight = T;
  DrawSeparator(D / 32);
  m_y += m_nLineHeight;

  // Heading.
  m_nLineHeight = H;
  SelectBlockFont(FW_BOLD);
  CString name, text;
  FormatRecordNameForPrint(m_nNameStyle, r, name);
  FormatChecked(text, kStrHeading, name);
  Line(text);
  DeleteBlockFont();

  // Name and address.
  m_nLineHeight = S;
  m_y += m_nLineHeight;
  SelectBlockFont(FW_BOLD);
  if (Filled(r->TITLE)) {
    ::TextOutA(m_hPrinterDC, m_x, m_y, r->TITLE, static_cast<int>(std::strlen(r->TITLE)));
    // The title is drawn without Line so that it can be followed by a blank line, two line heights
    // in all.
    m_y += 2 * m_nLineHeight;
  }
  // Printed without a check, so a person without a company has an empty line here.
  Line(r->COMPANY);
  if (IsAddressCountryFirst()) {
    // In country-first order every filled field has its own line, from the country down to the
    // street; the other order puts city, state and ZIP on one line.
    for (const char* field : {r->COUNTRY, r->ZIP, r->STATE, r->CITY, r->ADDR1, r->ADDR2}) {
      if (Filled(field)) Line(field);
    }
  } else {
    if (Filled(r->ADDR1)) Line(r->ADDR1);
    if (Filled(r->ADDR2)) Line(r->ADDR2);
    if (Filled(r->CITY)) {
      FormatChecked(text, kStrCityLine, r->CITY, r->STATE, r->ZIP);
      Line(text);
    }
    if (Filled(r->COUNTRY)) Line(r->COUNTRY);
  }
  DeleteBlockFont();
  m_x = M;

  if (r->SPEED_DIAL != 0) {
    m_nLineHeight = T;
    SelectBlockFont(FW_NORMAL);
    Line(Loaded(kStrSpeedDial));
    DeleteBlockFont();
  }
  // The line height in force depends on the branch above, and with it the gap: at 300 dots per
  // inch the rule lies 21 dots down after a speed dial line, 26 without one.
  DrawSeparator(1);
  m_y += m_nLineHeight / 2;

  // Phone numbers.
  m_nLineHeight = S;
  m_y += m_nLineHeight / 2;
  SelectBlockFont(FW_BOLD);
  Line(Loaded(kStrNumbersTitle));
  m_y += m_nLineHeight / 2;
  DeleteBlockFont();
  m_nLineHeight = T;
  SelectBlockFont(FW_NORMAL);
  // Numbers are indented by one more margin, taken back after the loop so that the rule starts at
  // the margin again.
  m_x += M;
  for (const tagPHONE_CONNECTION& c : r->Number) {
    // Unused connection slots have no number and are skipped together with their description.
    if (!Filled(c.NUM)) continue;
    Line(c.NUM_DES);
    // The page is checked after the description and again after the number, since each may have
    // used the last line.
    NewPageIfNeeded();
    if (Filled(c.NUM_AREA))
      FormatChecked(text, kStrNumberLine, c.NUM_CTRY, c.NUM_AREA, c.NUM, NumberTypeName(c.NUM_TYPE));
    else
      FormatChecked(text, kStrNumberLineNoArea, c.NUM_CTRY, c.NUM, NumberTypeName(c.NUM_TYPE));
    Line(text);
    NewPageIfNeeded();
  }
  m_x -= M;
  DeleteBlockFont();
  m_y += m_nLineHeight / 2;
  DrawSeparator(1);
  m_y += m_nLineHeight;

  // Call handling.
  if (IsCallerIdEnabled()) {
    m_nLineHeight = S;
    SelectBlockFont(FW_BOLD);
    m_y += m_nLineHeight / 2;
    Line(Loaded(kStrCallTitle));
    m_y += m_nLineHeight / 2;
    NewPageIfNeeded();
    DeleteBlockFont();
    m_nLineHeight = T;
    SelectBlockFont(FW_NORMAL);
    m_x += M;
    // Prints one call handling line when its flag is set. A value is formatted into the string; a
    // null value means the string is printed as it is.
    auto option = [&](LONG set, UINT id, const char* value) {
      if (!set) return;
      if (value) FormatChecked(text, id, value);
      else text = Loaded(id);
      Line(text);
      NewPageIfNeeded();
    };
    option(r->DONOT_RING, kStrDoNotRing, nullptr);
    option(r->USE_DIFFG, kStrGreeting, r->DIFF_GREET);
    option(r->USE_OTHER, kStrOtherRing, r->OTHER_RING);
    option(r->DONOT_ANSR, kStrDoNotAnswer, nullptr);
    option(r->ANS_HANGUP, kStrHangUp, nullptr);
    m_x -= M;
    DeleteBlockFont();
    m_y += m_nLineHeight / 2;
    DrawSeparator(1);
    m_y += m_nLineHeight;
  }

  // Notes.
  m_nLineHeight = S;
  SelectBlockFont(FW_BOLD);
  m_y += m_nLineHeight / 2;
  Line(Loaded(kStrNotesTitle));
  NewPageIfNeeded();
  DeleteBlockFont();
  m_nLineHeight = T;
  m_x += M;
  m_y += m_nLineHeight;
  // PrintNotes lays its rectangle out from the current m_y, so any page change due must happen
  // before it.
  NewPageIfNeeded();
  if (r->lpszNotes && *r->lpszNotes) PrintNotes(r->lpszNotes);
  m_x -= M;
  m_y += m_nLineHeight / 2;
  DrawSeparator(D / 32);
  ::EndPage(m_hPrinterDC);
}

void CEntryPrintDialog::PrintNotes(LPCSTR lpszNotes) {
  const int M = Margin(), h = m_nLineHeight, bottom = m_nPageHeight - M;
  // The split below replaces the clip region, so its bounds are kept to be put back at the end.
  RECT saved{};
  ::GetClipBox(m_hPrinterDC, &saved);
  RECT rect{m_x, m_y, m_nPageWidth - M, m_y + h};
  SelectBlockFont(FW_NORMAL);
  // DT_CALCRECT draws nothing: it wraps the text to the width, adjusts rect to fit and returns the
  // height. The same font must be selected as for drawing, or the line breaks would differ.
  const int height = ::DrawTextA(m_hPrinterDC, lpszNotes, -1, &rect, DT_CALCRECT | DT_EXTERNALLEADING | DT_WORDBREAK);
  DeleteBlockFont();
  const int lines = h > 0 ? height / h : 0;
  // Notes that end above the bottom margin are drawn in one go; otherwise the same text is drawn
  // on two pages, each clipped to its own part.
  if (m_y + height < bottom) {
    SelectBlockFont(FW_NORMAL);
    ::DrawTextA(m_hPrinterDC, lpszNotes, -1, &rect, DT_EXTERNALLEADING | DT_WORDBREAK);
    DeleteBlockFont();
    m_y += lines * h;
    return;
  }
  // Counts the whole lines that still fit. With m_y 2800, bottom 3000 and h 43, four lines end at
  // 2972 and a fifth would end at 3015, so n is 4.
  int n = 0;
  while (n < lines && m_y + (n + 1) * h <= bottom) ++n;
  auto clip = [this](int left, int top, int right, int bottomEdge) {
    // SelectClipRgn works with a copy of the region, so the region can be deleted at once.
    HRGN region = ::CreateRectRgn(left, top, right, bottomEdge);
    ::SelectClipRgn(m_hPrinterDC, region);
    ::DeleteObject(region);
  };
  // Clipping at a line boundary keeps the next line from showing half cut at the foot of the page.
  clip(rect.left, m_y, rect.right, m_y + n * h);
  SelectBlockFont(FW_NORMAL);
  ::DrawTextA(m_hPrinterDC, lpszNotes, -1, &rect, DT_EXTERNALLEADING | DT_WORDBREAK);
  DeleteBlockFont();
  ::EndPage(m_hPrinterDC);
  ::StartPage(m_hPrinterDC);
  clip(rect.left, M, rect.right, bottom);
  // The text starts above the page by the lines already printed. With M 300, n 4 and h 43 the top
  // is 128, which puts the fifth line exactly at 300; the clip hides the four before it.
  rect.top = M - n * h;
  rect.bottom = rect.top + lines * h;
  SelectBlockFont(FW_NORMAL);
  ::DrawTextA(m_hPrinterDC, lpszNotes, -1, &rect, DT_EXTERNALLEADING | DT_WORDBREAK);
  DeleteBlockFont();
  // Without this the rule after the notes and the pages of later persons would be cut to the
  // notes' area.
  clip(saved.left, saved.top, saved.right, saved.bottom);
  // Continues below the lines moved to this page: 10 lines with 4 already printed leave m_y at 300
  // + 6 * 43 = 558.
  m_y = M + (lines - n) * h;
}

// ---- what the entries run ------------------------------------------------------------------------

namespace qv::contactbook {

int RunEntryPrintDialog(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, WORD wKey, CWnd* pParent, int nNameOrder,
                        int nPrintRange) {
  CONTACTBOOK_MANAGE_STATE();
  CEntryPrintDialog dialog(pAddressBook, pEntry, wKey, FALSE, pParent);
  dialog.m_nNameStyle = nNameOrder;
  dialog.m_nRange[0] = nPrintRange;
  // The dialog's loop runs the host's code, which may free an entry that an item of the
  // registration's window holds, with its item, or end the registration: such an entry is then
  // not printed. An entry of the caller's own is its to keep.
  const HWND window = pAddressBook ? pAddressBook->GetWindowHandle(wKey) : nullptr;
  // Determined before the dialog runs, while the entry is known to exist; afterwards it could no
  // longer be told from an entry of the caller's own.
  const bool held = pEntry && window && FindTreeCtrlItem(window, nullptr, pEntry) != nullptr;
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) {
    // A held entry implies an address book, since the window came from it, so the pointer needs no
    // check of its own. With the entry cleared, printing all persons still works because that run
    // reads the table.
    if (held && (pAddressBook->FindRegistration(wKey) == nullptr || !EntryStillShown(window, pEntry)))
      dialog.m_pEntry = nullptr;
    dialog.PrintEntries();
  }
  // The caller learns how the dialog was closed, not whether the pages were printed.
  return static_cast<int>(result);
}

}  // namespace qv::contactbook
