// CDialogTemplateControls: the controls of a dialog template of the current resource module,
// created as children of another window (a wizard's step), placed from an anchor control and in
// the tab order after it, found again and destroyed. Internal to the library.
//
// The template's bytes come from outside the library: every field is read within the resource's
// size, an item that runs past it (and every item after it) or whose class ordinal names no
// predefined class gets no control, and a class name or title longer than 511 bytes in the ANSI
// code page is not used. Extended templates are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mfc/wnd.h"

class CDialogTemplateControls {
 public:
  // Loads template nTemplateID of the current resource handle.
  explicit CDialogTemplateControls(UINT nTemplateID);
  // Destroys the measuring dialog; the controls made stay.
  ~CDialogTemplateControls();
  CDialogTemplateControls(const CDialogTemplateControls&) = delete;
  CDialogTemplateControls& operator=(const CDialogTemplateControls&) = delete;

  // 0: no anchor.
  void SetAnchorID(UINT nAnchorID) { m_nAnchorID = nAnchorID; }
  // The number of controls made (destroyed).
  int CreateControls(CWnd* pParent, BOOL b3DLook);
  int DestroyControls(CWnd* pParent);
  BOOL CreateControl(UINT nIndex, CWnd* pParent, BOOL b3DLook);
  BOOL DestroyControl(UINT nIndex, CWnd* pParent);
  // The item's control among pParent's children (by id; labels of id 0xFFFF by class and
  // title), as the class library's object; NULL when there is none.
  CWnd* FindControl(UINT nIndex, CWnd* pParent);

  // Whether the template was found and every item of it could be read; one that was not named
  // its module.
  BOOL IsReadWhole() const;
  UINT GetItemCount() const;
  // Dialog units; (-1, -1) without a template or for an index out of range.
  CPoint GetItemPosition(UINT nIndex) const;
  CSize GetItemSize(UINT nIndex) const;
  UINT GetItemID(UINT nIndex) const;       // 0 out of range
  DWORD GetItemStyle(UINT nIndex) const;   // 0 out of range
  // The class (the predefined name for an ordinal) and the title; NULL out of range. A title
  // given as an ordinal is that one character. Valid until the next call on the object.
  LPCWSTR GetItemClass(UINT nIndex);
  LPCWSTR GetItemTitle(UINT nIndex);
  DWORD GetStyle() const;
  BOOL HasFont() const;
  LPCWSTR GetFaceName() const;

 private:
  struct Item {
    DWORD style, exstyle;
    SHORT x, y, cx, cy;
    WORD id;
    std::u16string window_class;
    std::u16string title;
    bool class_known;  // a string, or an ordinal of the predefined classes
  };
  std::optional<Item> ReadItem(UINT nIndex) const;
  // The ANSI forms of an item's class and title, each under 512 bytes; false when either is not.
  static bool ToAnsi(const std::u16string& text, std::string& out);
  CPoint ToPixels(SHORT x, SHORT y);

  // Names the template's module with what is wrong with the template.
  void ReportDamage(const std::string& why) const;

  HINSTANCE m_hModule = nullptr;
  HGLOBAL m_hResource = nullptr;
  HWND m_hWndMeasure = nullptr;
  UINT m_nTemplateID;
  const std::uint8_t* m_pTemplate = nullptr;  // an aligned copy of the template's bytes
  UINT m_nAnchorID = 0;

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_nFirstItem = 0;  // offset of item 0; 0 when the header cannot be read
  std::u16string m_strFace;
  std::u16string m_strScratch;  // what GetItemClass and GetItemTitle point into
};
