// CPropertySheet and CPropertyPage: the sheet is a dialog built here from the page templates'
// sizes; each page is its own template turned into a child pane.
#include "mfc/propsheet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "resources/dialog_template.h"
#include "resources/lookup.h"
#include "text/codepage.h"
#include "user/dialog_origin.h"
#include "thread_state.h"

namespace {

constexpr short kMargin = 7;       // dialog units around the page area and the buttons
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;
constexpr short kTabRow = 14;     // dialog units above the page area for the tabs

// Writes a DWORD in little-endian order, as dialog templates store it, one byte at a time so that
// alignment does not matter: 0x80C80000 becomes 00 00 C8 80. The caller must make sure that at + 3
// lies inside the vector, as nothing is checked here.
void put_dword(std::vector<std::uint8_t>& bytes, std::size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

DWORD get_dword(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  DWORD value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<DWORD>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

// ---- CPropertyPage ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() { m_psp.dwSize = sizeof m_psp; }
// Delegates to the default constructor first, so that m_psp.dwSize is set before Construct fills
// in the rest.
CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CPropertyPage() { Construct(nIDTemplate, nIDCaption); }
CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption) : CPropertyPage() {
  Construct(lpszTemplateName, nIDCaption);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) { Construct(MAKEINTRESOURCE(nIDTemplate), nIDCaption); }

// The template name is kept as a pointer, so a name that is a string must outlive the page; an
// integer id carries no such duty and also becomes the help id.
void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption) {
  m_lpszTemplateName = lpszTemplateName;
  if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
  m_psp.pszTemplate = lpszTemplateName;
  if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption)) {
    // pszTitle points into m_strCaption's buffer, so a later change of m_strCaption has to set it
    // again. Without a loadable caption the flag stays clear and PageTitle falls back on the
    // template's own title.
    m_psp.pszTitle = m_strCaption;
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

// Copies the page's template into bytes and patches the copy's styles, leaving the resource itself
// untouched. The outputs are set only on success. False means either no template name, which is
// not reported, or an unreadable template, which is; BuildTemplate tells the two apart by looking
// at m_lpszTemplateName.
bool CPropertyPage::child_template(std::vector<std::uint8_t>& bytes, HINSTANCE* phInst, short* cx, short* cy) const {
  if (!m_lpszTemplateName) return false;
  HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  std::span<const std::uint8_t> resource = qv::resources::find(hInst, RT_DIALOG, m_lpszTemplateName);
  std::optional<qv::resources::DialogTemplate> parsed = qv::resources::parse_dialog_template(resource);
  if (!parsed) {
    if (!resource.empty())
      qv::resources::report_resource_damage(hInst, "a property page's dialog template (" +
                                                       std::to_string(resource.size()) +
                                                       " bytes) does not fit its resource");
    else
      qv::resources::report_unusable_resource(hInst, RT_DIALOG, m_lpszTemplateName, {}, "");
    return false;
  }
  bytes.assign(resource.begin(), resource.end());
  // The extended form opens with version, signature and help id, which puts the extended style at
  // 8 and the style at 12. The plain form starts with the style at 0, followed by the extended
  // style at 4.
  const std::size_t style_at = parsed->extended ? 12 : 0;
  const std::size_t exstyle_at = parsed->extended ? 8 : 4;
  DWORD style = get_dword(bytes, style_at);
  // A pane has no frame or caption of its own. WS_VISIBLE goes as well, so that a new page stays
  // hidden until ActivatePage has its OnSetActive's consent and shows it.
  style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_DISABLED);
  style |= WS_CHILD | DS_CONTROL | DS_3DLOOK;
  put_dword(bytes, style_at, style);
  // Lets the dialog keyboard handling of the sheet step into the page's controls when it looks for
  // the next tab stop.
  put_dword(bytes, exstyle_at, get_dword(bytes, exstyle_at) | WS_EX_CONTROLPARENT);
  *phInst = hInst;
  *cx = parsed->cx;
  *cy = parsed->cy;
  return true;
}

// Has an effect only while the page has a window, because the sheet records changed pages by
// window handle. The sheet then enables or disables Apply in OnChanged or OnUnchanged.
void CPropertyPage::SetModified(BOOL bChanged) {
  if (!m_hWnd) return;
  if (HWND sheet = ::GetParent(m_hWnd))
    ::SendMessageA(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  if (HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr) ::SendMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
  HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  return sheet ? ::SendMessageA(sheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

// The first activation skips the transfer to the controls, since the dialog's initialization has
// just done it; later ones reload the controls from the members. RemovePage and the sheet's
// OnNcDestroy set the flag again, because the next window is a new one.
BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
  else UpdateData(FALSE);
  return TRUE;
}

// Moves the controls' contents into the members. A failed validation returns FALSE, which keeps
// the page active in ActivatePage and stops ApplyAll.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// An override that returns FALSE makes ApplyAll stop at this page and bring it to the front.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// Keys go to the sheet, which navigates across the page and its buttons.
BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) { return CWnd::PreTranslateMessage(pMsg); }

// ---- CPropertySheet -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_WM_CLOSE()
  ON_WM_NCDESTROY()
  ON_MESSAGE(PSM_SETCURSEL, OnSetCurSel)
  ON_MESSAGE(PSM_CHANGED, OnChanged)
  ON_MESSAGE(PSM_UNCHANGED, OnUnchanged)
  ON_MESSAGE(PSM_PRESSBUTTON, OnPressButton)
  ON_MESSAGE(PSM_GETCURRENTPAGEHWND, OnGetCurrentPageHwnd)
  ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
  ON_MESSAGE(PSM_CANCELTOCLOSE, OnCancelToClose)
  ON_MESSAGE(PSM_APPLY, OnApplyMessage)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() { m_psh.dwSize = sizeof m_psh; }
CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet() {
  Construct(nIDCaption, pParentWnd, iSelectPage);
}
CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet() {
  Construct(pszCaption, pParentWnd, iSelectPage);
}
CPropertySheet::~CPropertySheet() = default;

// The local caption may go out of scope here, because the other overload copies the text into
// m_strCaption.
void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
  CString caption;
  caption.LoadString(nIDCaption);
  Construct(caption, pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
  m_strCaption = pszCaption;
  m_psh.pszCaption = m_strCaption;
  m_pParentWnd = pParentWnd;
  m_psh.nStartPage = iSelectPage;
}

// The sheet stores only the pointer, so the page must outlive its stay in the list. On a live
// sheet the page gets a tab at once, but the page area keeps the size computed at creation. If no
// page is showing, the first one is activated.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (!pPage) return;
  m_pages.push_back(pPage);
  m_psh.nPages = static_cast<UINT>(m_pages.size());
  if (m_tabCtrl.m_hWnd) m_tabCtrl.InsertItem(GetPageCount() - 1, PageTitle(pPage));
  if (m_hWnd && m_nCurPage < 0) ActivatePage(0);
}

// A page that is not in the sheet gives index -1, which the other overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

// Takes a page out of the list and destroys its window, but does not delete the page object. The
// current page is first left for its neighbour, so that the sheet is not left blank while other
// pages remain.
void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<std::size_t>(nPage)];
  if (m_hWnd && nPage == m_nCurPage) {
    // Prefers the page before; for page 0 it takes page 1, and -1 means that this is the last page
    // left.
    const int other = nPage > 0 ? nPage - 1 : (GetPageCount() > 1 ? 1 : -1);
    if (other >= 0) ActivatePage(other);
  }
  if (page->m_hWnd) {
    // The handle has to leave m_changed before the window is destroyed, as DestroyWindow clears it
    // and the stale entry would keep Apply enabled.
    std::erase(m_changed, page->m_hWnd);
    page->DestroyWindow();
  }
  page->m_bFirstSetActive = TRUE;
  m_pages.erase(m_pages.begin() + nPage);
  m_psh.nPages = static_cast<UINT>(m_pages.size());
  if (m_tabCtrl.m_hWnd) m_tabCtrl.DeleteItem(nPage);
  // Indexes above the removed page move down by one. Removing current page 0 of three first
  // activates page 1, which becomes index 0 here. If the switch was refused, the current index
  // still equals nPage and no page is current any more.
  if (m_nCurPage > nPage) --m_nCurPage;
  else if (m_nCurPage == nPage) m_nCurPage = -1;
  if (m_tabCtrl.m_hWnd && m_nCurPage >= 0) m_tabCtrl.SetCurSel(m_nCurPage);
  UpdateApply();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

// Before the window exists, the page chosen to open first counts as the active one.
int CPropertySheet::GetActiveIndex() const { return m_hWnd ? m_nCurPage : static_cast<int>(m_psh.nStartPage); }
CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Without a window this only records the start page; OnInitDialog activates it later. With a
// window the switch can fail, since the page being left or the one entered may refuse.
BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  return ActivatePage(nPage);
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT) {
  m_strCaption = lpszText;
  // The assignment above may have moved the string's buffer, so the pointer is taken again.
  m_psh.pszCaption = m_strCaption;
  if (m_hWnd) SetWindowText(m_strCaption);
}

// Computes the sheet's size and buttons in dialog units and writes them as a template into
// m_template. For a largest page of 200 by 100, the width is max(200, 212) + 14 = 226 and the
// height 100 + 14 + 14 = 128, plus 21 for the button row of a modal sheet, 149 in all.
bool CPropertySheet::BuildTemplate(bool modal) {
  // The page area takes the largest page; the first page with a font gives the sheet's font.
  short cx = 0, cy = 0;
  std::optional<qv::resources::DialogFont> font;
  for (CPropertyPage* page : m_pages) {
    std::vector<std::uint8_t> bytes;
    HINSTANCE hInst = nullptr;
    short page_cx = 0, page_cy = 0;
    // A page whose template cannot be read fails the sheet (its module named), as a dialog would.
    if (!page->child_template(bytes, &hInst, &page_cx, &page_cy)) {
      // A page without any template name is skipped and adds nothing to the size.
      if (page->m_lpszTemplateName) return false;
      continue;
    }
    cx = std::max(cx, page_cx);
    cy = std::max(cy, page_cy);
    if (!font) {
      if (auto parsed = qv::resources::parse_dialog_template(bytes); parsed && parsed->font) {
        font = parsed->font;
        // The plain template form holds only a point size and a face name for the font. These
        // three fields belong to the extended form, so they get fixed values instead of the
        // page's.
        font->weight = 0, font->italic = false, font->charset = 1;
        m_hInstTemplate = hInst;
      }
    }
  }
  // With no page to measure there is no sheet, so creating one without pages fails.
  if (cx == 0 && cy == 0) return false;

  qv::resources::DialogTemplate sheet;
  sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | WS_CLIPCHILDREN;
  sheet.exstyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  if (font) {
    sheet.style |= DS_SETFONT;
    sheet.font = font;
  }
  const short buttons_width = 4 * kButtonWidth + 3 * kButtonGap;
  sheet.cx = static_cast<short>(std::max<int>(cx, buttons_width) + 2 * kMargin);
  sheet.cy = static_cast<short>(cy + kTabRow + 2 * kMargin + (modal ? kButtonHeight + kMargin : 0));
  if (modal) {
    struct Button {
      int id;
      const char16_t* text;
      DWORD style;
    };
    const Button buttons[] = {{IDOK, u"OK", BS_DEFPUSHBUTTON},
                              {IDCANCEL, u"Cancel", BS_PUSHBUTTON},
                              {ID_APPLY_NOW, u"&Apply", BS_PUSHBUTTON | WS_DISABLED},
                              {ID_HELP, u"Help", BS_PUSHBUTTON}};
    // The button row is flush with the right margin. A page 300 wide gives a sheet of 314, so the
    // buttons start at 314 - 7 - 212 = 95 and then stand at 149, 203 and 257, the last one ending
    // at 307.
    short x = static_cast<short>(sheet.cx - kMargin - buttons_width);
    for (const Button& b : buttons) {
      qv::resources::DialogItem item;
      item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style;
      // Apply is hidden and not left out, so the other buttons keep their places and lookups by
      // its id still find it.
      if (b.id == ID_APPLY_NOW && (m_psh.dwFlags & PSH_NOAPPLYNOW)) item.style &= ~static_cast<DWORD>(WS_VISIBLE);
      item.x = x;
      item.y = static_cast<short>(cy + kTabRow + 2 * kMargin);
      item.cx = kButtonWidth;
      item.cy = kButtonHeight;
      item.id = static_cast<DWORD>(b.id);
      item.window_class = qv::resources::NameOrOrdinal::of(static_cast<WORD>(0x0080));
      item.title = qv::resources::NameOrOrdinal::of(std::u16string(b.text));
      sheet.items.push_back(item);
      x = static_cast<short>(x + kButtonWidth + kButtonGap);
    }
  }
  if (!modal) {
    // The caller's style replaces the computed one, except for DS_SETFONT: that bit says that font
    // data follows in the template, so it has to agree with sheet.font.
    sheet.style = m_dwModelessStyle | (sheet.style & DS_SETFONT);
    sheet.exstyle |= m_dwModelessExStyle;
  }
  m_template = qv::resources::write_dialog_template(sheet);

  // The sheet's own changes to the window styles.
  CREATESTRUCT cs{};
  // Offsets 0 and 4 are those of the plain form, so the template written above has to be in that
  // form.
  cs.style = static_cast<LONG>(get_dword(m_template, 0));
  cs.dwExStyle = get_dword(m_template, 4);
  cs.cx = sheet.cx;
  cs.cy = sheet.cy;
  cs.lpszName = m_strCaption;
  cs.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!PreCreateWindow(cs)) return false;
  // Only the two style values are taken back from PreCreateWindow; changes it makes to the size or
  // the caption in cs are not used.
  put_dword(m_template, 0, static_cast<DWORD>(cs.style));
  put_dword(m_template, 4, cs.dwExStyle);
  // Still in dialog units, since the conversion needs the window: OnInitDialog maps it to pixels.
  // For a 200 by 100 page it is (7, 21) to (207, 121).
  m_rectPage = CRect(kMargin, kMargin + kTabRow, kMargin + cx, kMargin + kTabRow + cy);
  return true;
}

// Shared by DoModal and Create. Fails when the sheet already has a window, when the thread is
// being torn down, or when the template cannot be built. The page state is reset before the window
// is created, because initialization activates the first page during that call.
bool CPropertySheet::CreateSheet(HWND hWndParent, bool modal) {
  qv::mfc::ThreadState* s = qv::mfc::thread_state();
  if (!s || m_hWnd || !BuildTemplate(modal)) return false;
  m_bModeless = !modal;
  m_nCurPage = -1;
  m_changed.clear();
  // Creation can nest, so the outer object is put back afterwards. If creating still points to
  // this sheet after the call, nothing attached the new window on the way, and it is subclassed
  // here unless m_hWnd already holds it.
  CWnd* outer = s->creating;
  s->creating = this;
  HWND hWnd = ::CreateDialogIndirectParamA(m_hInstTemplate ? m_hInstTemplate : AfxGetResourceHandle(),
                                           reinterpret_cast<LPCDLGTEMPLATE>(m_template.data()), hWndParent, &AfxDlgProc, 0);
  const bool attached = s->creating != this;
  s->creating = outer;
  if (!hWnd) return false;
  if (!attached && m_hWnd != hWnd && !SubclassWindow(hWnd)) return false;
  return true;
}

// The order matters: the page rectangle must be in pixels before the tabs and pages are placed by
// it, and the tabs must exist before ActivatePage selects one.
BOOL CPropertySheet::OnInitDialog() {
  SetWindowText(m_strCaption);
  ::MapDialogRect(m_hWnd, &m_rectPage);
  CreateTabs();
  int start = static_cast<int>(m_psh.nStartPage);
  // A start page out of range becomes page 0. If the chosen page cannot be activated, the pages
  // are tried in order until one becomes current.
  if (start < 0 || start >= GetPageCount()) start = 0;
  if (GetPageCount() > 0 && !ActivatePage(start)) {
    for (int i = 0; i < GetPageCount() && m_nCurPage < 0; ++i) ActivatePage(i);
  }
  if (CPropertyPage* page = GetPage(m_nCurPage)) {
    if (HWND first = ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE)) {
      ::SetFocus(first);
      // FALSE tells the dialog manager to leave the focus where it was just put, on the page's
      // first control, and not move it to the sheet's own first one.
      return FALSE;
    }
  }
  return TRUE;
}

// A title set through m_psp wins over the caption in the page's template. An unreadable template
// gives an empty title.
CString CPropertySheet::PageTitle(CPropertyPage* pPage) const {
  if ((pPage->m_psp.dwFlags & PSP_USETITLE) && pPage->m_psp.pszTitle) return CString(pPage->m_psp.pszTitle);
  std::vector<std::uint8_t> bytes;
  HINSTANCE hInst = nullptr;
  short cx = 0, cy = 0;
  if (!pPage->child_template(bytes, &hInst, &cx, &cy)) return CString();
  std::optional<qv::resources::DialogTemplate> parsed = qv::resources::parse_dialog_template(bytes);
  if (!parsed) return CString();
  return CString(qv::text::utf16_to_ansi(parsed->title).c_str());
}

// The tabs stand above the page area, which is their display area.
void CPropertySheet::CreateTabs() {
  if (m_tabCtrl.m_hWnd) return;
  CRect tabs = m_rectPage;
  if (!m_tabCtrl.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, tabs, this, AFX_IDC_TAB_CONTROL)) return;
  m_tabCtrl.SendMessage(WM_SETFONT, SendMessage(WM_GETFONT), FALSE);
  // With TRUE the rectangle grows from the wanted display area to the full control, so the tabs
  // end up above the pages and m_rectPage itself stays unchanged.
  m_tabCtrl.AdjustRect(TRUE, &tabs);
  m_tabCtrl.SetWindowPos(&CWnd::wndTop, tabs.left, tabs.top, tabs.Width(), tabs.Height(), SWP_NOACTIVATE);
  for (int i = 0; i < GetPageCount(); ++i) m_tabCtrl.InsertItem(i, PageTitle(m_pages[static_cast<std::size_t>(i)]));
}

// Pages get their windows only when first activated. The template bytes are local, as they are
// needed only during the CreateIndirect call.
bool CPropertySheet::CreatePage(CPropertyPage* pPage) {
  std::vector<std::uint8_t> bytes;
  HINSTANCE hInst = nullptr;
  short cx = 0, cy = 0;
  if (!pPage->child_template(bytes, &hInst, &cx, &cy)) return false;
  pPage->m_pParentWnd = this;
  // The page is made from a copy of its template: what it finds wrong names the template's module.
  const qv::user::TemplateOrigin origin(hInst, qv::user::dialog_resource_name(hInst, pPage->m_lpszTemplateName));
  if (!pPage->CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), this, nullptr, hInst)) return false;
  // Pages come first in the tab order, before the sheet's buttons.
  pPage->SetWindowPos(&CWnd::wndTop, m_rectPage.left, m_rectPage.top, m_rectPage.Width(), m_rectPage.Height(),
                      SWP_NOACTIVATE);
  return true;
}

// Switches pages in an order that leaves the old one current if anything fails: the old page
// agrees to be left, the new one is created if needed, and the new one agrees to be shown. Only
// then do the windows and m_nCurPage change. Asking for the current page succeeds without calling
// either handler.
bool CPropertySheet::ActivatePage(int nPage) {
  CPropertyPage* page = GetPage(nPage);
  if (!page) return false;
  if (nPage == m_nCurPage) return true;
  CPropertyPage* old = GetPage(m_nCurPage);
  if (old && old->m_hWnd && !old->OnKillActive()) return false;
  if (!page->m_hWnd && !CreatePage(page)) return false;
  if (!page->OnSetActive()) return false;
  // Noted before the old page is hidden. Focus moves to the new page only if it was inside the old
  // one, so Ctrl+Tab pressed on a button leaves it there.
  const bool focus_was_in_old = old && old->m_hWnd && ::IsChild(old->m_hWnd, ::GetFocus());
  page->ShowWindow(SW_SHOW);
  if (old && old->m_hWnd) old->ShowWindow(SW_HIDE);
  m_nCurPage = nPage;
  // Setting the selection by message sends no selection notification, so this does not come back
  // through OnNotify.
  if (m_tabCtrl.m_hWnd) m_tabCtrl.SetCurSel(nPage);
  if (focus_was_in_old) {
    if (HWND first = ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE)) ::SetFocus(first);
  }
  return true;
}

// The active page's data is validated and stored first, then each page that has a window applies,
// in list order. Pages before a refusing one have already applied and are not rolled back. Pages
// never shown are passed over.
bool CPropertySheet::ApplyAll() {
  CPropertyPage* active = GetPage(m_nCurPage);
  if (active && active->m_hWnd && !active->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<std::size_t>(i)];
    if (!page->m_hWnd) continue;
    if (!page->OnApply()) {
      ActivatePage(i);
      return false;
    }
  }
  m_changed.clear();
  UpdateApply();
  return true;
}

void CPropertySheet::CancelAll() {
  for (CPropertyPage* page : m_pages) {
    if (page->m_hWnd) page->OnReset();
  }
}

// Does nothing when the sheet has no Apply button, as in a modeless sheet.
void CPropertySheet::UpdateApply() {
  if (HWND apply = m_hWnd ? ::GetDlgItem(m_hWnd, ID_APPLY_NOW) : nullptr) ::EnableWindow(apply, !m_changed.empty());
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, so the IDOK and IDCANCEL that the dialog keyboard handling sends for Enter
  // and Esc pass this test as well. A modeless sheet has no buttons of its own and leaves commands
  // to the base class.
  if (m_bModeless || HIWORD(wParam) != BN_CLICKED) return CWnd::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case IDOK:
      // The sheet stays open when a page refuses.
      if (ApplyAll()) EndDialog(IDOK);
      return TRUE;
    case IDCANCEL: {
      CPropertyPage* active = GetPage(m_nCurPage);
      // Only the active page is asked whether cancelling is allowed; CancelAll then tells each
      // created page.
      if (active && active->m_hWnd && !active->OnQueryCancel()) return TRUE;
      CancelAll();
      EndDialog(IDCANCEL);
      return TRUE;
    }
    case ID_APPLY_NOW:
      ApplyAll();
      return TRUE;
    case ID_HELP:
      if (CPropertyPage* active = GetPage(m_nCurPage); active && active->m_hWnd) active->SendMessage(WM_COMMAND, ID_HELP);
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (wParam != AFX_IDC_TAB_CONTROL || !header || !m_tabCtrl.m_hWnd || header->hwndFrom != m_tabCtrl.m_hWnd)
    return CWnd::OnNotify(wParam, lParam, pResult);
  if (header->code == TCN_SELCHANGING) {
    // The page shown may refuse to be left (its data does not validate).
    CPropertyPage* active = GetPage(m_nCurPage);
    const bool keep = active && active->m_hWnd && !active->OnKillActive();
    // A nonzero result makes the tab control keep its selection. When the change is allowed,
    // ActivatePage calls the old page's OnKillActive once more at TCN_SELCHANGE.
    if (pResult) *pResult = keep;
    return TRUE;
  }
  if (header->code == TCN_SELCHANGE) {
    // By now the control has already moved its selection, so a failed switch has to set it back to
    // the page still shown.
    if (!ActivatePage(m_tabCtrl.GetCurSel())) m_tabCtrl.SetCurSel(m_nCurPage);
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

void CPropertySheet::OnClose() {
  if (m_bModeless) {
    DestroyWindow();
    return;
  }
  // Closing a modal sheet takes the Cancel path, so the active page can refuse it. Unlike
  // PressButton this does not look at whether the button is enabled, so the sheet can still be
  // closed after OnCancelToClose has disabled Cancel.
  SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
}

// Acts only on a button that exists and is enabled: PSBTN_APPLYNOW returns FALSE while no page is
// marked as changed, and each button fails on a modeless sheet.
BOOL CPropertySheet::PressButton(int nButton) {
  int id = 0;
  switch (nButton) {
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_APPLYNOW: id = ID_APPLY_NOW; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    case PSBTN_HELP: id = ID_HELP; break;
    default: return FALSE;
  }
  HWND button = ::GetDlgItem(m_hWnd, id);
  if (!button || !::IsWindowEnabled(button)) return FALSE;
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return TRUE;
}

// A modal sheet only has its loop ended here; DoModal destroys the window once the loop has
// returned.
void CPropertySheet::EndDialog(int nEndID) {
  if (m_bModeless) {
    DestroyWindow();
    return;
  }
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nEndID);
  ::EndDialog(m_hWnd, nEndID);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  if (!m_hWnd) return FALSE;
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) &&
      GetPageCount() > 1) {
    // Going back is done as count - 1 steps forward, which keeps the remainder from turning
    // negative: with three pages, Shift from page 0 gives (0 + 2) % 3 = 2. The key counts as
    // handled even if the page refuses to be left.
    const int step = (::GetKeyState(VK_SHIFT) & 0x8000) ? GetPageCount() - 1 : 1;
    ActivatePage((m_nCurPage + step) % GetPageCount());
    return TRUE;
  }
  const bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                     (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
  // Limited to keyboard and mouse messages; others go on to normal dispatch.
  return input && IsDialogMessage(pMsg);
}

INT_PTR CPropertySheet::DoModal() {
  HWND hWndParent = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr);
  m_nModalResult = -1;
  // Set before the window exists, so that a dialog ended during its own initialization can clear
  // it; the test before RunModalLoop then skips the loop.
  m_nFlags |= WF_CONTINUEMODAL;
  m_nIDModalTemplate = 0;
  if (!CreateSheet(hWndParent, true)) {
    m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
    return -1;
  }
  // Hides the sheet and reactivates its owner before destroying it, as destroying the active
  // window first could let the system activate some other window. Does nothing further if the
  // window is already gone.
  auto take_down = [this, hWndParent] {
    m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
    if (!m_hWnd) return;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (hWndParent && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hWndParent);
    DestroyWindow();
  };
  try {
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(0);
  } catch (...) {
    // An exception out of the loop goes on to the caller, the sheet taken down first while it is
    // whole (its owner is enabled again by then).
    take_down();
    throw;
  }
  take_down();
  return m_nModalResult;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
  if (pParentWnd) m_pParentWnd = pParentWnd;
  // The value -1 asks for the default style of a framed, visible popup. The styles are only stored
  // here and enter the template in BuildTemplate.
  if (dwStyle == static_cast<DWORD>(-1)) dwStyle = WS_SYSMENU | WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  m_dwModelessStyle = dwStyle;
  m_dwModelessExStyle = dwExStyle;
  // Returns with the sheet still open, so the object has to live as long as its window.
  return CreateSheet(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, false);
}

void CPropertySheet::OnNcDestroy() {
  // The pages' windows went with the sheet's; they start afresh when shown again.
  for (CPropertyPage* page : m_pages) page->m_bFirstSetActive = TRUE;
  m_nCurPage = -1;
  m_changed.clear();
  CWnd::OnNcDestroy();
}

// A window handle in lParam takes precedence over the index in wParam. A handle that matches no
// page leaves -1, which SetActivePage rejects.
LRESULT CPropertySheet::OnSetCurSel(WPARAM wParam, LPARAM lParam) {
  int index = static_cast<int>(wParam);
  if (lParam) {
    index = -1;
    for (int i = 0; i < GetPageCount(); ++i) {
      if (m_pages[static_cast<std::size_t>(i)]->m_hWnd == reinterpret_cast<HWND>(lParam)) index = i;
    }
  }
  return SetActivePage(index);
}

LRESULT CPropertySheet::OnChanged(WPARAM wParam, LPARAM) {
  HWND page = reinterpret_cast<HWND>(wParam);
  // Each page is listed once however often it reports a change, so a single PSM_UNCHANGED is
  // enough to clear it.
  if (std::find(m_changed.begin(), m_changed.end(), page) == m_changed.end()) m_changed.push_back(page);
  UpdateApply();
  return TRUE;
}

LRESULT CPropertySheet::OnUnchanged(WPARAM wParam, LPARAM) {
  std::erase(m_changed, reinterpret_cast<HWND>(wParam));
  UpdateApply();
  return TRUE;
}

LRESULT CPropertySheet::OnPressButton(WPARAM wParam, LPARAM) { return PressButton(static_cast<int>(wParam)); }

LRESULT CPropertySheet::OnGetCurrentPageHwnd(WPARAM, LPARAM) {
  CPropertyPage* page = GetPage(m_nCurPage);
  return reinterpret_cast<LRESULT>(page ? page->m_hWnd : nullptr);
}

// Asks the created pages in list order, the sender included, and stops at the first nonzero
// answer; 0 means that none answered.
LRESULT CPropertySheet::OnQuerySiblings(WPARAM wParam, LPARAM lParam) {
  for (CPropertyPage* page : m_pages) {
    if (!page->m_hWnd) continue;
    if (LRESULT answer = page->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam)) return answer;
  }
  return 0;
}

LRESULT CPropertySheet::OnCancelToClose(WPARAM, LPARAM) {
  ::SetDlgItemTextA(m_hWnd, IDOK, "Close");
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
  return 0;
}

// Applies without closing the sheet; the result is 1 when the pages accepted and 0 when one
// refused.
LRESULT CPropertySheet::OnApplyMessage(WPARAM, LPARAM) { return ApplyAll(); }
