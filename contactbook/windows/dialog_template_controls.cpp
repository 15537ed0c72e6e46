// CDialogTemplateControls.
//
// The plain dialog template, as read here (all values little-endian; a name field is WORD 0,
// WORD 0xFFFF and an ordinal, or a NUL-ended UTF-16 string):
//   header   style DWORD, extended style DWORD, item count WORD, x, y, cx, cy WORDs (18 bytes),
//            menu name field, class name field, title string,
//            with DS_SETFONT a point size WORD and a typeface string;
//   items    each at the next multiple of 4 from the template's first byte: style DWORD,
//            extended style DWORD, x, y, cx, cy SHORTs, id WORD (18 bytes), class name field,
//            title name field, creation data size WORD and that many bytes.
#include "dialog_template_controls.h"

#include <cstring>
#include <string>

#include "resources/lookup.h"
#include "text/codepage.h"
#include "text/strings.h"
#include "user/ctl3d.h"

namespace {

// Turns the items of a plain dialog template into child windows of another window and finds them
// again later. The constructor copies the resource, walks the header and sets m_pTemplate last, so
// while that pointer is null the object reports no items. ReadItem is the one parser of items: the
// getters, creation and lookup all go through it. No list of created windows is kept; FindControl
// searches the parent anew, and both the tab order and destruction rely on that. An anchor must be
// set before the controls are created, because position and tab order are fixed at creation.
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kItemFixedSize = 18;
constexpr int kNameBuffer = 512;  // the ANSI buffers of class names and titles
constexpr WORD kNoId = 0xFFFF;    // labels and frames the dialog never addresses

// Indexed by class ordinal less 0x80, so the order must stay: 0x80 is BUTTON, 0x85 is COMBOBOX.
const char16_t* const kPredefinedClasses[] = {u"BUTTON", u"EDIT", u"STATIC", u"LISTBOX", u"SCROLLBAR", u"COMBOBOX"};

// Rounds up to a multiple of 4: 30 becomes 32, and 32 stays 32.
std::size_t align4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

// Little-endian reads within the bytes.
class Reader {
 public:
  // Keeps only a reference, so the vector must outlive the reader.
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::optional<WORD> word(std::size_t at) const {
    if (at + 2 > bytes_.size()) return std::nullopt;
    return static_cast<WORD>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  // Each half is bounds-checked by word(), so a value cut off in the middle comes back empty.
  std::optional<DWORD> dword(std::size_t at) const {
    auto low = word(at), high = word(at + 2);
    if (!low || !high) return std::nullopt;
    return static_cast<DWORD>(*low | (static_cast<DWORD>(*high) << 16));
  }
  // A NUL-ended string at `at`; *end is the offset after its NUL.
  std::optional<std::u16string> string(std::size_t at, std::size_t* end) const {
    std::u16string text;
    // The bounds check in word() ends the loop when the closing NUL is missing; *end is then left
    // untouched.
    for (std::size_t p = at;; p += 2) {
      auto c = word(p);
      if (!c) return std::nullopt;
      if (*c == 0) {
        *end = p + 2;
        return text;
      }
      text.push_back(static_cast<char16_t>(*c));
    }
  }
  struct Name {
    std::optional<WORD> ordinal;
    std::u16string text;
  };
  std::optional<Name> name(std::size_t at, std::size_t* end) const {
    auto first = word(at);
    if (!first) return std::nullopt;
    // 0xFFFF marks an ordinal, and marker and value take 4 bytes. A first WORD of 0 goes on to
    // string(), which gives an empty text and an end 2 bytes further.
    if (*first == 0xFFFF) {
      auto ordinal = word(at + 2);
      if (!ordinal) return std::nullopt;
      *end = at + 4;
      return Name{*ordinal, {}};
    }
    auto text = string(at, end);
    if (!text) return std::nullopt;
    return Name{std::nullopt, std::move(*text)};
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

CDialogTemplateControls::CDialogTemplateControls(UINT nTemplateID) : m_nTemplateID(LOWORD(nTemplateID)) {
  HINSTANCE hInst = AfxGetResourceHandle();
  m_hModule = hInst;
  HRSRC hResource = ::FindResourceA(hInst, MAKEINTRESOURCE(m_nTemplateID), RT_DIALOG);
  if (!hResource) {
    // A step its module lacks names the module; one of a damaged module was named with it.
    qv::resources::report_unusable_resource(hInst, RT_DIALOG, MAKEINTRESOURCE(m_nTemplateID), {}, "");
    return;
  }
  m_hResource = ::LoadResource(hInst, hResource);
  const auto* locked = static_cast<const std::uint8_t*>(m_hResource ? ::LockResource(m_hResource) : nullptr);
  const DWORD size = ::SizeofResource(hInst, hResource);
  if (!locked || size < kHeaderSize) {
    if (locked) ReportDamage("shorter than a template's header");
    if (m_hResource) ::FreeResource(m_hResource);
    // Cleared so that the destructor does not free the resource a second time.
    m_hResource = nullptr;
    return;
  }
  m_bytes.assign(locked, locked + size);
  Reader r(m_bytes);
  // At least 18 bytes are present here, so these reads can be dereferenced untested. Returning now
  // leaves m_pTemplate null, and the destructor still frees the resource.
  if (*r.word(0) == 1 && *r.word(2) == 0xFFFF) return;  // an extended template
  // Example: an empty menu, class and title take 2 bytes each, moving the offset from 18 to 24; a
  // point size and the typeface "A" move it on to 30, and item 0 then starts at 32.
  std::size_t at = kHeaderSize;
  std::optional<std::u16string> face;
  if (!r.name(at, &at) || !r.name(at, &at) || !r.string(at, &at)) {  // menu, class, title
    ReportDamage("its header runs past its end");
    return;
  }
  if (*r.dword(0) & DS_SETFONT) {
    // The typeface follows the 2-byte point size; face stays empty if either runs out.
    if (r.word(at)) face = r.string(at + 2, &at);
    if (!face) {
      ReportDamage("its font runs past its end");
      return;
    }
    m_strFace = *face;
  }
  m_nFirstItem = align4(at);
  m_pTemplate = m_bytes.data();
}

// m_bytes is still empty when a resource shorter than the header is reported, since the copy is
// made after that check.
void CDialogTemplateControls::ReportDamage(const std::string& why) const {
  qv::resources::report_unusable_resource(m_hModule, RT_DIALOG, MAKEINTRESOURCE(m_nTemplateID), m_bytes, why);
}

CDialogTemplateControls::~CDialogTemplateControls() {
  if (m_hWndMeasure) ::DestroyWindow(m_hWndMeasure);
  if (m_hResource) ::FreeResource(m_hResource);
}

// A template whose header was not accepted gives FALSE before an item is tried, while an accepted
// one with no items gives TRUE.
BOOL CDialogTemplateControls::IsReadWhole() const {
  if (!m_pTemplate) return FALSE;
  for (UINT n = 0; n < GetItemCount(); ++n)
    if (!ReadItem(n)) return FALSE;
  return TRUE;
}

UINT CDialogTemplateControls::GetItemCount() const { return m_pTemplate ? *Reader(m_bytes).word(8) : 0; }
DWORD CDialogTemplateControls::GetStyle() const { return m_pTemplate ? *Reader(m_bytes).dword(0) : 0; }
BOOL CDialogTemplateControls::HasFont() const { return (GetStyle() & DS_SETFONT) ? 1 : 0; }
LPCWSTR CDialogTemplateControls::GetFaceName() const { return HasFont() ? m_strFace.c_str() : nullptr; }

// Items vary in length and nothing stores their offsets, so item nIndex is reached by measuring
// the ones before it, starting at m_nFirstItem on each call.
std::optional<CDialogTemplateControls::Item> CDialogTemplateControls::ReadItem(UINT nIndex) const {
  if (!m_pTemplate || nIndex >= GetItemCount()) return std::nullopt;
  Reader r(m_bytes);
  std::size_t at = m_nFirstItem;
  for (UINT i = 0;; ++i) {
    if (at + kItemFixedSize > m_bytes.size()) return std::nullopt;
    std::size_t end = at + kItemFixedSize;
    // Each read runs only if the one before it succeeded, so the single test of data_size also
    // covers the class name and the title.
    auto window_class = r.name(end, &end);
    auto title = window_class ? r.name(end, &end) : std::nullopt;
    auto data_size = title ? r.word(end) : std::nullopt;
    if (!data_size || end + 2 + *data_size > m_bytes.size()) {  // runs past the template
      ReportDamage("its item " + std::to_string(i + 1) + " of " + std::to_string(GetItemCount()) + " runs past its end");
      return std::nullopt;
    }
    if (i == nIndex) {
      Item item;
      // The 18 fixed bytes were checked at the top of the loop, so these reads cannot come back
      // empty.
      item.style = *r.dword(at);
      item.exstyle = *r.dword(at + 4);
      item.x = static_cast<SHORT>(*r.word(at + 8));
      item.y = static_cast<SHORT>(*r.word(at + 10));
      item.cx = static_cast<SHORT>(*r.word(at + 12));
      item.cy = static_cast<SHORT>(*r.word(at + 14));
      item.id = *r.word(at + 16);
      if (window_class->ordinal) {
        const WORD ordinal = *window_class->ordinal;
        item.class_known = ordinal >= 0x0080 && ordinal <= 0x0085;
        // The low seven bits are the table index: 0x82 gives 2, STATIC.
        if (item.class_known) item.window_class = kPredefinedClasses[ordinal & 0x7F];
      } else {
        item.class_known = true;
        item.window_class = window_class->text;
      }
      item.title = title->ordinal ? std::u16string(1, static_cast<char16_t>(*title->ordinal)) : title->text;
      return item;
    }
    // Example: an item at 32 with a class ordinal (4 bytes), the title "OK" (6 bytes) and no
    // creation data has end at 60; the size WORD makes it 62, and the next item starts at 64.
    at = align4(end + 2 + *data_size);
  }
}

CPoint CDialogTemplateControls::GetItemPosition(UINT nIndex) const {
  auto item = ReadItem(nIndex);
  return item ? CPoint(item->x, item->y) : CPoint(-1, -1);
}

CSize CDialogTemplateControls::GetItemSize(UINT nIndex) const {
  auto item = ReadItem(nIndex);
  return item ? CSize(item->cx, item->cy) : CSize(-1, -1);
}

UINT CDialogTemplateControls::GetItemID(UINT nIndex) const {
  auto item = ReadItem(nIndex);
  return item ? item->id : 0;
}

DWORD CDialogTemplateControls::GetItemStyle(UINT nIndex) const {
  auto item = ReadItem(nIndex);
  return item ? item->style : 0;
}

LPCWSTR CDialogTemplateControls::GetItemClass(UINT nIndex) {
  auto item = ReadItem(nIndex);
  if (!item || !item->class_known) return nullptr;
  // The item is a local copy, so its text moves to a member that outlives the call. GetItemTitle
  // uses the same member, so either call replaces the other's result.
  m_strScratch = item->window_class;
  return m_strScratch.c_str();
}

LPCWSTR CDialogTemplateControls::GetItemTitle(UINT nIndex) {
  auto item = ReadItem(nIndex);
  if (!item) return nullptr;
  m_strScratch = item->title;
  return m_strScratch.c_str();
}

bool CDialogTemplateControls::ToAnsi(const std::u16string& text, std::string& out) {
  char buffer[kNameBuffer];
  // The length -1 converts up to and including the NUL, so n counts it and 511 bytes of text is
  // the most that fits.
  int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, kNameBuffer, nullptr, nullptr);
  if (n <= 0) return false;  // does not fit
  out.assign(buffer, static_cast<std::size_t>(n - 1));
  return true;
}

// Serves positions and sizes alike, as both scale horizontally by x and vertically by y. The
// measuring dialog is made on first use and kept for later calls; if it cannot be made, the dialog
// units are returned unscaled.
CPoint CDialogTemplateControls::ToPixels(SHORT x, SHORT y) {
  // The template's own font sets the scale: a dialog made from it, never shown.
  if (!m_hWndMeasure)
    m_hWndMeasure = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nTemplateID), nullptr, nullptr, 0);
  if (!m_hWndMeasure) return CPoint(x, y);
  RECT r{x, y, 0, 0};
  ::MapDialogRect(m_hWndMeasure, &r);
  return CPoint(r.left, r.top);
}

BOOL CDialogTemplateControls::CreateControl(UINT nIndex, CWnd* pParent, BOOL b3DLook) {
  auto item = ReadItem(nIndex);
  if (!item || !item->class_known || !pParent) return FALSE;
  std::string window_class, title;
  if (!ToAnsi(item->window_class, window_class) || !ToAnsi(item->title, title)) return FALSE;

  // Stays zero without an anchor, so the template's coordinates then count from the parent's
  // client origin. With an anchor at client (20, 30), an item mapped to (14, 10) lands at (34,
  // 40).
  CPoint offset(0, 0);
  HWND anchor = m_nAnchorID ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(m_nAnchorID)) : nullptr;
  if (anchor) {
    CRect rect;
    ::GetWindowRect(anchor, &rect);
    pParent->ScreenToClient(&rect);
    offset = rect.TopLeft();
  }
  const CPoint position = ToPixels(item->x, item->y) + offset;
  const CPoint size = ToPixels(item->cx, item->cy);
  HWND hWnd = ::CreateWindowExA(0, window_class.c_str(), title.c_str(), item->style, position.x, position.y, size.x,
                                size.y, pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item->id)),
                                AfxGetInstanceHandle(), nullptr);
  if (!hWnd) return FALSE;
  ::SendMessageA(hWnd, WM_SETFONT, static_cast<WPARAM>(::SendMessageA(pParent->m_hWnd, WM_GETFONT, 0, 0)), FALSE);

  // Tab order: after the nearest earlier item's control, else after the anchor (or first).
  // Without an anchor and an earlier control the new one keeps its place, the last.
  constexpr UINT kFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE;
  bool placed = false;
  // The test sees i before the decrement, so the body runs from nIndex - 1 down to 0 and not at
  // all for item 0. Earlier items that got no control are passed over.
  for (UINT i = nIndex; i-- > 0 && !placed;) {
    if (CWnd* earlier = FindControl(i, pParent)) {
      ::SetWindowPos(hWnd, earlier->m_hWnd, 0, 0, 0, 0, kFlags);
      placed = true;
    }
  }
  // An anchor id that matches no control puts the new one first.
  if (!placed && m_nAnchorID) ::SetWindowPos(hWnd, anchor ? anchor : HWND_TOP, 0, 0, 0, 0, kFlags);
  if (b3DLook) ::Ctl3dSubclassCtl(hWnd);
  return TRUE;
}

CWnd* CDialogTemplateControls::FindControl(UINT nIndex, CWnd* pParent) {
  auto item = ReadItem(nIndex);
  if (!item || !pParent) return nullptr;
  // The id alone decides here, so it must be unique among the parent's children for the right
  // control to be found.
  if (item->id != kNoId) return CWnd::FromHandle(::GetDlgItem(pParent->m_hWnd, item->id));
  std::string window_class, title;
  if (!item->class_known || !ToAnsi(item->window_class, window_class) || !ToAnsi(item->title, title)) return nullptr;
  for (HWND child = ::GetWindow(pParent->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Cut to a WORD so that an id of -1 and one of 0xFFFF both count as no id.
    if (static_cast<WORD>(::GetDlgCtrlID(child)) != kNoId) continue;
    char name[kNameBuffer] = "", text[kNameBuffer] = "";
    ::GetClassNameA(child, name, kNameBuffer);
    ::GetWindowTextA(child, text, kNameBuffer);
    // Class names are compared ignoring case, as Windows treats them; titles must match exactly.
    // Of several equal labels the first in the child order is returned.
    if (qv::text::equals_nocase(name, window_class) && title == text) return CWnd::FromHandle(child);
  }
  return nullptr;
}

// With two equal labels, destroying the first match lets the next equal item find the other one.
BOOL CDialogTemplateControls::DestroyControl(UINT nIndex, CWnd* pParent) {
  CWnd* control = FindControl(nIndex, pParent);
  return control ? control->DestroyWindow() : FALSE;
}

int CDialogTemplateControls::CreateControls(CWnd* pParent, BOOL b3DLook) {
  int made = 0;
  // Ascending order matters: CreateControl places each control after an earlier item's, which must
  // already exist.
  for (UINT i = 0, n = GetItemCount(); i < n; ++i) made += CreateControl(i, pParent, b3DLook) ? 1 : 0;
  return made;
}

int CDialogTemplateControls::DestroyControls(CWnd* pParent) {
  int destroyed = 0;
  for (UINT i = 0, n = GetItemCount(); i < n; ++i) destroyed += DestroyControl(i, pParent) ? 1 : 0;
  return destroyed;
}
