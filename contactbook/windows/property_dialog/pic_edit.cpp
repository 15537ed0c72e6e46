// The masked edit of phone-number rows.
#include "pic_edit.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "../message_boxes.h"
#include "checked_format.h"
#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/records.h"
#include "contactbook/trace.h"
#include "contactbook/lookups.h"
#include "user/ime.h"
#include "mfc/dialog.h"
#include "user/msgbox.h"

namespace {

// Edits one list row through a mask. The mask and m_strDisplay run in parallel, position by
// position: literals stay fixed, and input positions hold a character or the prompt. The handlers
// change m_strDisplay first and then send it to the window. BeginEdit loads a row, and EndEdit
// writes it back if its stored form changed and notes it in m_arrChangedRows for
// CheckChangedNumbers. OnKeyDown and OnChar share m_bKeyHandled, by which a handled key suppresses
// the character message that follows it.
constexpr int kLocalSegmentStart = 12;
const char* const kPredefinedMasks[] = {"(999) 999-9999", "(999) 999-9999 [9999]", "(999) 999-9999 [99999]",
                                        "999-99-9999",    "99999",                 "99999-9999",
                                        "99999-999999"};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CPicEdit, CPropertyEdit)
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_MOUSEACTIVATE()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CPicEdit::CPicEdit(CPropertiesListCtrl* pList) : CPropertyEdit(pList) {}

// Codes from 128 up mark input positions, as ConvertMask writes them.
BOOL CPicEdit::IsLiteral(unsigned char ch) { return ch < 128 ? TRUE : FALSE; }

// The range is tested here, so callers may pass -1 or the length of the mask.
BOOL CPicEdit::IsPlaceholderAt(int nPos) const {
  return nPos >= 0 && nPos < m_strMask.GetLength() && static_cast<unsigned char>(m_strMask[nPos]) >= 128;
}

void CPicEdit::ConvertMask(CString& strMask) {
  CString converted;
  bool escaped = false;
  for (int i = 0; i < strMask.GetLength(); ++i) {
    const char c = strMask[i];
    if (escaped) {
      converted += c;
      escaped = false;
    } else if (m_strPlaceholders.Find(c) >= 0) {
      // A placeholder '9', code 57, is stored as 185, while an escaped '9' stays 57 and becomes
      // fixed text.
      converted += static_cast<char>(static_cast<unsigned char>(c) + 128);
    } else if (c == m_chEscape) {
      escaped = true;
    } else {
      converted += c;
    }
  }
  strMask = converted;
}

void CPicEdit::BuildDisplay(const CString& strMask, CString& strDisplay) {
  strDisplay.Empty();
  // The display gets exactly the length of the mask, which lets the other methods use one index
  // for both.
  for (int i = 0; i < strMask.GetLength(); ++i) {
    const char c = strMask[i];
    strDisplay += IsLiteral(static_cast<unsigned char>(c)) ? c : m_chPrompt;
  }
}

void CPicEdit::RefreshText() {
  if (m_hWnd) SetWindowText(m_strDisplay);
}

// The character is input and output: positions of kind 'L' and 'U' change its case in place, so a
// caller must store it as it stands after the call.
BOOL CPicEdit::IsCharValid(int nPos, char* pch, const CString& strMask) {
  if (*pch == '\0') {
    DebugOutputString(4, "CPicEdit::IsCharValid -- Null character passed in!\n");
    return FALSE;
  }
  if (nPos < 0 || nPos >= strMask.GetLength()) return FALSE;
  const auto m = static_cast<unsigned char>(strMask[nPos]);
  if (IsLiteral(m)) return FALSE;
  const char c = *pch;
  // A blank fits every input position, even one for digits; BeginEdit pads short codes with blanks
  // and relies on this.
  if (c == ' ') return TRUE;
  switch (static_cast<char>(m - 128)) {
    case '9': return IsAsciiDigit(c);
    case '-': return IsAsciiDigit(c) || std::strchr("-.,#*@", c) != nullptr;
    case 'A': return IsAsciiLetter(c);
    case 'L':
      if (!IsAsciiLetter(c)) return FALSE;
      if (c >= 'A' && c <= 'Z') *pch = static_cast<char>(c + 32);
      return TRUE;
    case 'U':
      if (!IsAsciiLetter(c)) return FALSE;
      if (c >= 'a' && c <= 'z') *pch = static_cast<char>(c - 32);
      return TRUE;
    case 'N': return IsAsciiLetter(c) || IsAsciiDigit(c);
    case 'X': return TRUE;
    default: return FALSE;
  }
}

// Looks strictly after nPos, so -1 finds the first input position. In "(999) 999-9999" 3 gives 6
// and 13 gives -1. A position at or past the end comes back unchanged, so a result can lie outside
// the mask.
int CPicEdit::NextPlaceholder(int nPos) {
  const int length = m_strMask.GetLength();
  if (length == 0 || nPos >= length) return nPos;
  for (int i = nPos + 1; i < length; ++i) {
    if (IsPlaceholderAt(i)) return i;
  }
  return -1;
}

// Looks strictly before nPos. The length of the mask is a valid start and gives the last input
// position, 13 in "(999) 999-9999".
int CPicEdit::PrevPlaceholder(int nPos) {
  const int length = m_strMask.GetLength();
  if (length == 0) return nPos;
  for (int i = std::min(nPos, length) - 1; i >= 0; --i) {
    if (IsPlaceholderAt(i)) return i;
  }
  return -1;
}

void CPicEdit::SetSelection(int nStart, int nEnd) {
  if (m_hWnd == nullptr) return;
  SetSel(nStart, nEnd, FALSE);
  SendMessage(EM_SCROLLCARET);
}

// Returns the input position reached, or -1 when there is none in that direction. Forwards from
// the last one the caret still moves past it: from 13 in "(999) 999-9999" it goes to 14 while the
// result is -1, which OnChar takes as the end of the field. nExtend selects that many characters
// from the new place.
int CPicEdit::SetCaret(int nPos, int nDirection, int nExtend) {
  const int length = m_strMask.GetLength();
  if (length == 0) return nPos;
  int p = -1;
  if (nDirection == 1) {
    p = NextPlaceholder(nPos);
    if (p != -1) SetSelection(p, p + nExtend);
    else if (nPos == -1) SetSelection(0, 0);
    else if (!IsPlaceholderAt(nPos)) SetSelection(nPos, nPos + nExtend);
    else SetSelection(nPos + 1, nPos + 1 + nExtend);
  } else if (nDirection == -1) {
    p = PrevPlaceholder(nPos);
    if (p == -1 && m_bAutoTab) PrevControl();
    else if (p != -1) SetSelection(p, p + nExtend);
  }
  return (p >= 0 && p < length) ? p : -1;
}

void CPicEdit::NextControl() {
  // With an lParam of 0 the wParam is the direction: 0 for the next control, 1 for the previous
  // one.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_NEXTDLGCTL, 0, 0);
}

void CPicEdit::PrevControl() {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_NEXTDLGCTL, 1, 0);
}

BOOL CPicEdit::SetMask(LPCTSTR lpszMask) {
  m_strMask = lpszMask ? lpszMask : "";
  // The conversion must come before BuildDisplay, which tells literals from input positions by
  // their codes. Text entered under the former mask is dropped.
  ConvertMask(m_strMask);
  BuildDisplay(m_strMask, m_strDisplay);
  RefreshText();
  SetCaret(-1, 1, 0);
  return TRUE;
}

BOOL CPicEdit::SetMask(int nID) {
  if (nID < 0 || nID >= static_cast<int>(std::size(kPredefinedMasks))) {
    DebugOutputString(4, "CPicEdit::SetMask() -- Bad ID '%i' passed in!\n", nID);
    return FALSE;
  }
  return SetMask(kPredefinedMasks[nID]);
}

void CPicEdit::SetPromptChar(char ch) {
  if (ch == '\0') {
    DebugOutputString(4, "CPicEdit::SetPromptChar -- Invalid new prompt character\n");
    return;
  }
  // Runs while m_chPrompt still holds the former character, by which the unfilled positions are
  // recognised.
  for (int i = 0; i < m_strDisplay.GetLength() && i < m_strMask.GetLength(); ++i) {
    if (IsPlaceholderAt(i) && m_strDisplay[i] == m_chPrompt) m_strDisplay.SetAt(i, ch);
  }
  m_chPrompt = ch;
  RefreshText();
}

// The data holds input characters only, without the literals: "4255551212" from 0 turns "(999)
// 999-9999" into "(425) 555-1212". nStart is a position in the mask, and surplus data is ignored.
BOOL CPicEdit::SetText(const CString& strData, int nStart) {
  const int length = m_strMask.GetLength();
  if (nStart < 0 || nStart >= length) {
    DebugOutputString(4, "CPicEdit::SetData() -- Start position '%i' is invalid!\n", nStart);
    return FALSE;
  }
  BuildDisplay(m_strMask, m_strDisplay);
  int next = 0;
  for (int i = nStart; i < length && next < strData.GetLength(); ++i) {
    if (!IsPlaceholderAt(i)) continue;
    // A refused character still uses up its position, which keeps the prompt, so the characters
    // after it stay aligned.
    char c = strData[next++];
    if (IsCharValid(i, &c, m_strMask)) m_strDisplay.SetAt(i, c);
    else DebugOutputString(4, "CPicEdit::SetText -- Invalid character '%c' in input string\n", c);
  }
  RefreshText();
  return TRUE;
}

BOOL CPicEdit::SetData(LPCTSTR lpszData, int nStart) {
  if (nStart < 0 || nStart >= m_strMask.GetLength()) {
    DebugOutputString(4, "CPicEdit::SetData() -- Start position '%i' is invalid!\n", nStart);
    return FALSE;
  }
  if (lpszData == nullptr) {
    DebugOutputString(4, "CPicEdit::SetData() -- Data string is invalid!\n");
    return FALSE;
  }
  return SetText(CString(lpszData), nStart);
}

void CPicEdit::GetData(CString& strData, BOOL bTrim) {
  strData.Empty();
  for (int i = 0; i < m_strMask.GetLength() && i < m_strDisplay.GetLength(); ++i) {
    if (!IsPlaceholderAt(i)) continue;
    const char c = m_strDisplay[i];
    // Unfilled positions become blanks, so that later characters keep their place in the result;
    // bTrim removes only the blanks at the end.
    strData += c == m_chPrompt ? ' ' : c;
  }
  if (bTrim) strData.TrimRight(' ');
}

void CPicEdit::GetData(char* lpszBuffer, int nSize, BOOL bTrim) {
  if (lpszBuffer == nullptr) {
    DebugOutputString(4, "CPicEdit::GetData() -- Invalid pointer to output string!\n");
    return;
  }
  if (nSize < 1) {
    DebugOutputString(4, "CPicEdit::GetData() -- Buffer length is less than 1 character!\n");
    return;
  }
  CString data;
  GetData(data, FALSE);
  // The size includes the terminating null, so a size of 4 cuts "4255551212" to "425". Trimming
  // then works on the cut text.
  std::snprintf(lpszBuffer, static_cast<std::size_t>(nSize), "%s", static_cast<LPCSTR>(data));
  if (bTrim) {
    for (int n = static_cast<int>(std::strlen(lpszBuffer)); n > 0 && lpszBuffer[n - 1] == ' '; --n) {
      lpszBuffer[n - 1] = '\0';
    }
  }
}

void CPicEdit::ClearAllData() {
  BuildDisplay(m_strMask, m_strDisplay);
  RefreshText();
}

// Makes room at nPos by moving the filled positions one input position to the right, and fails
// when the last one is already filled. nPos must be an input position and the character already
// checked, as OnChar sees to.
BOOL CPicEdit::PushChar(int nPos, char ch) {
  const int length = m_strMask.GetLength();
  if (nPos < 0 || nPos >= length) {
    DebugOutputString(4, "CPicEdit::PushChar() -- Start position '%i' is invalid!\n", nPos);
    return FALSE;
  }
  const int last = PrevPlaceholder(length);
  int p = last;
  while (p != -1 && m_strDisplay[p] == m_chPrompt) p = PrevPlaceholder(p);
  if (p == last) return FALSE;
  // Goes from right to left, so that no character is overwritten before it has moved. With '_' as
  // the prompt, inserting 9 at position 1 of "12___" gives "192__".
  for (int q = p; q != -1 && q >= nPos; q = PrevPlaceholder(q)) {
    const int to = NextPlaceholder(q);
    if (to != -1) m_strDisplay.SetAt(to, m_strDisplay[q]);
  }
  m_strDisplay.SetAt(nPos, ch);
  RefreshText();
  const int next = NextPlaceholder(nPos);
  SetSelection(next != -1 ? next : nPos + 1, next != -1 ? next : nPos + 1);
  return TRUE;
}

// Removes the characters from nStart up to, but not including, nEnd and closes the gap; note that
// the end is the first argument. With "12345" under the mask "99999", PullChar(3, 1) moves 4 and 5
// to positions 1 and 2 and empties the last two. The window is not updated, so the caller has to
// do that.
void CPicEdit::PullChar(int nEnd, int nStart) {
  const int length = m_strMask.GetLength();
  if (nEnd < 0 || nEnd > length) {
    DebugOutputString(4, "CPicEdit::PullChar() -- Start position '%i' is invalid!\n", nEnd);
    return;
  }
  if (nStart < 0) nStart = NextPlaceholder(-1);
  if (nStart != -1 && !IsPlaceholderAt(nStart)) nStart = NextPlaceholder(nStart);
  if (nStart == -1 || nStart > nEnd) return;
  int source = -1;
  if (nEnd < length) source = IsPlaceholderAt(nEnd) ? nEnd : NextPlaceholder(nEnd);
  for (int to = nStart; to != -1 && to < length; to = NextPlaceholder(to)) {
    if (source != -1 && source < length) {
      m_strDisplay.SetAt(to, m_strDisplay[source]);
      source = NextPlaceholder(source);
    } else {
      m_strDisplay.SetAt(to, m_chPrompt);
    }
  }
}

int CPicEdit::ClearDataRange(int nStart, int nEnd) {
  const int length = m_strMask.GetLength();
  if (nStart < 0 || nEnd < 0 || nEnd > length || nEnd < nStart) {
    DebugOutputString(4, "CPicEdit::ClearDataRange -- Start and/or end positions are invalid!\n");
    return -1;
  }
  // In insert mode the text behind the range moves up; in overwrite mode it keeps its place and
  // only the range is emptied.
  if (m_bInsertMode) {
    PullChar(nEnd, nStart);
  } else {
    for (int i = nStart; i < nEnd; ++i) {
      if (IsPlaceholderAt(i)) m_strDisplay.SetAt(i, m_chPrompt);
    }
  }
  return nStart;
}

int CPicEdit::CurrentSegment() {
  int start = 0, end = 0;
  GetSel(start, end);
  // Under a mask such as "+ 999 (999) 9999999" the "(" is at 6, so positions 0 to 5 are segment 0,
  // 6 to 11 are segment 1 and the rest is segment 2. Without a "(" there is no segment 0.
  const int paren = m_strMask.Find('(');
  if (paren >= 0 && start < paren) return 0;
  return start < kLocalSegmentStart ? 1 : 2;
}

void CPicEdit::GoToSegment(int nSegment) {
  const int paren = m_strMask.Find('(');
  const int target = nSegment == 1 ? paren + 1 : nSegment == 2 ? kLocalSegmentStart : 0;
  int start = 0, end = 0;
  GetSel(start, end);
  // The last step settles the place: forwards it finds the first input position at or after the
  // target, backwards the last one at or before it.
  if (start > target) {
    for (int i = start; i >= target + 1; --i) SetCaret(i, -1, 0);
  } else if (start < target) {
    for (int i = start; i <= target - 1; ++i) SetCaret(i, 1, 0);
  }
}

void CPicEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  int start = 0, end = 0;
  GetSel(start, end);
  const bool selection = start != end;
  const bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL);
  const int length = m_strMask.GetLength();
  const BOOL before = m_bKeyHandled;
  m_bKeyHandled = TRUE;
  auto deleteSelection = [&] {
    PullChar(end, start);
    RefreshText();
    // Starting one before the selection includes its first position in the search.
    const int caret = NextPlaceholder(start - 1);
    SetSelection(caret, caret);
  };
  bool toBase = false;
  switch (nChar) {
    case VK_BACK:
      if (selection) {
        deleteSelection();
      } else if (int q = PrevPlaceholder(start); q != -1) {
        PullChar(start, q);
        RefreshText();
        SetSelection(q, q);
      }
      break;
    case VK_DELETE:
      if (shift) {
        SendMessage(WM_COPY);
        ClearAllData();
      } else if (selection) {
        deleteSelection();
      } else {
        const int r = NextPlaceholder(start);
        if (r != -1 && start < length) PullChar(r, start);
        else if (r == -1) PullChar(start + 1, start);
        RefreshText();
        SetSelection(start, start);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (shift) toBase = true;
      else SetCaret(selection ? end : start, nChar == VK_LEFT ? -1 : 1, 0);
      break;
    case VK_HOME:
      if (shift) SetSelection(0, start);
      else SetCaret(-1, 1, 0);
      break;
    case VK_END:
      if (shift) {
        SetSelection(start, length);
      } else {
        // SetCaret stops on the last input position, and the caret then goes one further, filled
        // or not.
        const int p = SetCaret(length, -1, 0);
        SetSelection(p + 1, p + 1);
      }
      break;
    case VK_INSERT:
      if (control) {
        SendMessage(WM_COPY);
        m_bKeyHandled = before;
      } else if (m_bInsertToggle) {
        m_bInsertMode = !m_bInsertMode;
      } else {
        m_bKeyHandled = before;
      }
      break;
    case 'C':
    case 'X':
      if (control) SendMessage(nChar == 'C' ? WM_COPY : WM_CUT);
      else m_bKeyHandled = FALSE;
      break;
    default:
      m_bKeyHandled = FALSE;
      break;
  }
  if (toBase) {
    m_bKeyHandled = FALSE;
    CPropertyEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    return;
  }
  // Tab walks through the three segments and goes on to the base class from the outer ones: Tab in
  // segment 2, Shift+Tab in segment 0.
  if (!m_bKeyHandled && nChar == VK_TAB) {
    const int segment = CurrentSegment() + (shift ? -1 : 1);
    if (segment >= 0 && segment <= 2) {
      GoToSegment(segment);
      m_bKeyHandled = TRUE;
    }
  }
  if (!m_bKeyHandled) CPropertyEdit::OnKeyDown(nChar, nRepCnt, nFlags);
  // Only a key that makes a character message has one to swallow; after the others the next
  // typed character must arrive.
  const bool makesCharacter = nChar == VK_BACK || nChar == VK_TAB || nChar == VK_RETURN ||
                              (control && nChar >= 'A' && nChar <= 'Z');
  if (!makesCharacter) m_bKeyHandled = FALSE;
}

void CPicEdit::OnChar(UINT nChar, UINT, UINT) {
  if (GetFocus() != this) return;
  // OnKeyDown has already dealt with this key, as with Backspace, so its character is dropped and
  // the flag cleared for the next one.
  if (m_bKeyHandled) {
    m_bKeyHandled = FALSE;
    return;
  }
  int start = 0, end = 0;
  GetSel(start, end);
  const bool selection = start != end;
  if (selection) {
    // A selection that begins on a literal is taken from the next input position; if it covers
    // literals only, there is nothing to replace.
    if (start < m_strMask.GetLength() && !IsPlaceholderAt(start)) start = SetCaret(start, 1, 0);
    if (start == -1 || end <= start) {
      MessageBeep(MB_ICONEXCLAMATION);
      return;
    }
  } else {
    // Starting one before the caret finds the input position at or after it: a caret at 4, on the
    // ")" of "(999) 999-9999", goes to 6.
    start = SetCaret(start - 1, 1, 0);
    if (start == -1) {
      MessageBeep(MB_ICONEXCLAMATION);
      return;
    }
  }
  char c = static_cast<char>(nChar);
  // Checked before the selection is removed, so that a refused character does not delete any text.
  if (!IsCharValid(start, &c, m_strMask)) return;
  if (selection) PullChar(end, start);
  if (m_bInsertMode) {
    if (!PushChar(start, c)) MessageBeep(MB_ICONEXCLAMATION);
    else if (m_bAutoTab && NextPlaceholder(start) == -1) NextControl();
  } else {
    m_strDisplay.SetAt(start, c);
    RefreshText();
    if (SetCaret(start, 1, 0) == -1 && m_bAutoTab) NextControl();
  }
  m_bKeyHandled = FALSE;
}

void CPicEdit::OnSetFocus(CWnd* pOldWnd) {
  CPropertyEdit::OnSetFocus(pOldWnd);
  HIMC context = ImmGetContext(m_hWnd);
  m_bImeWasOpen = FALSE;
  // The input method is closed while the field has the focus; the flag lets OnKillFocus open it
  // again only if it was open here.
  if (context && ImmGetOpenStatus(context)) {
    ImmSetOpenStatus(context, FALSE);
    m_bImeWasOpen = TRUE;
  }
  if (context) ImmReleaseContext(m_hWnd, context);
  // GoToSegment walks from the current selection, so the caret is first put at a known start.
  SetSelection(0, 0);
  if (m_bMouseActivated) SetCaret(-1, 1, 0);
  else if (!m_bSelectAllOnFocus) GoToSegment(1);
  else SetSelection(0, -1);
}

void CPicEdit::OnKillFocus(CWnd* pNewWnd) {
  DebugOutputString(4, "CPicEdit::OnKillFocus");
  m_bMouseActivated = FALSE;
  CPropertyEdit::OnKillFocus(pNewWnd);
  if (m_bImeWasOpen && m_hWnd) {
    if (HIMC context = ImmGetContext(m_hWnd)) {
      ImmSetOpenStatus(context, TRUE);
      ImmReleaseContext(m_hWnd, context);
    }
  }
  if (m_hWnd) SetModify(FALSE);
}

int CPicEdit::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  // This message arrives before the focus changes, so OnSetFocus can tell a click from the
  // keyboard.
  m_bMouseActivated = TRUE;
  return CPropertyEdit::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

// Neither handler calls the base class, so the edit control's context menu, whose commands would
// change the window text and not m_strDisplay, does not open.
void CPicEdit::OnRButtonDown(UINT, CPoint) {}
void CPicEdit::OnRButtonUp(UINT, CPoint) {}

int CPicEdit::CountPlaceholders(char chAfter, char chBefore) const {
  // A chAfter of 0 counts from the start of the mask, and a chBefore that is not found counts to
  // its end. In "(999) 999-9999" there are 3 positions between the parentheses and 0 before them.
  const std::string mask = static_cast<LPCSTR>(m_strMask);
  std::size_t from = 0;
  if (chAfter != 0) {
    from = mask.find(chAfter);
    if (from == std::string::npos) return 0;
    ++from;
  }
  const std::size_t to = std::min(mask.find(chBefore, from), mask.size());
  int count = 0;
  for (std::size_t i = from; i < to; ++i) count += IsPlaceholderAt(static_cast<int>(i)) ? 1 : 0;
  return count;
}

void CPicEdit::BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn) {
  // An edit still open is written back first, while m_iItem and m_pColumn still name its row.
  if (m_iItem != -1) EndEdit();
  SetModify(FALSE);
  m_pColumn = pColumn;
  m_iItem = nRow;
  CString text = pColumn->GetString(nRow);
  CString country = SplitCountryCode(text), area = SplitAreaCode(text), local = SplitLocalNumber(text);
  // The country code and the area code fill the mask's input positions before and between its
  // parentheses, however many the area-code setting leaves each; the local number follows.
  // A code longer than its positions is cut there, so that it cannot push the local number out
  // of its own.
  const bool telephone = m_strMask.Find('(') >= 0;
  const int nCountry = telephone ? CountPlaceholders(0, '(') : 3, nArea = telephone ? CountPlaceholders('(', ')') : 3;
  CString data;
  // SetText fills the input positions one character after another, so each code needs its full
  // width: with widths of 3, the codes 1 and 425 and the number 5551212 become "1  4255551212".
  data.Format("%-*.*s%-*.*s%s", nCountry, nCountry, static_cast<LPCSTR>(country), nArea, nArea,
              static_cast<LPCSTR>(area), static_cast<LPCSTR>(local));
  // A code that was cut is kept whole for StoredForm; an empty text means that there is nothing to
  // restore.
  m_strWholeCountry = telephone && country.GetLength() > nCountry ? country : CString();
  m_strWholeArea = telephone && area.GetLength() > nArea ? area : CString();
  DebugOutputString(4, "Moving CPicEdit to (%d, %d) Width %d, Height %d", rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
  SetFont(m_pList->GetFont());
  MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  RECT format{};
  GetRect(&format);
  DebugOutputString(4, "CPicEdit rect(%d, %d) Width %d, Height %d", format.left, format.top,
                    format.right - format.left, format.bottom - format.top);
  // The first move yields the formatting rectangle. This one shifts the left edge out by its
  // margin and widens the window as much, so the text starts at the cell's edge and the right side
  // stays: left 100, width 80 and margin 3 become 97 and 83.
  MoveWindow(rect.left - format.left, rect.top, rect.right - rect.left + format.left, rect.bottom - rect.top);
  const int limit = pColumn->GetFieldLength(nRow);
  if (limit != 0) LimitText(limit);
  SetText(data, 0);
  // What EndEdit compares with: the shown text in the form it stores.
  m_strCommitted = StoredForm(m_strDisplay);
  ShowWindow(SW_SHOW);
  SetFocus();
}

CString CPicEdit::StoredForm(const CString& strShown) const {
  std::string shown = static_cast<LPCSTR>(strShown);
  const auto open = shown.find('('), close = shown.find(')');
  // The area code between the parentheses first, so the country code's place stays.
  const std::string area = static_cast<LPCSTR>(m_strWholeArea);
  if (!area.empty() && open != std::string::npos && close != std::string::npos && close > open) {
    const std::string part = shown.substr(open + 1, close - open - 1);
    // The whole code returns only while the shown part is still its beginning: 12345 shown as 123
    // is stored as 12345, but a part edited to 124 stays 124.
    if (area.compare(0, part.size(), part) == 0) shown = shown.substr(0, open + 1) + area + shown.substr(close);
  }
  // The country code between "+ " and the blank before "(".
  const std::string country = static_cast<LPCSTR>(m_strWholeCountry);
  // The position of "(" still holds, because the area code was replaced behind it. With "(" at 6
  // the part is the three characters from 2, and the rest goes on from the blank at 5.
  if (!country.empty() && open != std::string::npos && open >= 3 && shown.compare(0, 2, "+ ") == 0) {
    const std::string part = shown.substr(2, open - 3);
    if (country.compare(0, part.size(), part) == 0) shown = "+ " + country + shown.substr(open - 1);
  }
  CString value(shown.c_str());
  // The stored form ends in exactly one blank, so a difference in trailing blanks does not count
  // as a change.
  value.TrimRight(' ');
  value += ' ';
  return value;
}

BOOL CPicEdit::EndEdit() {
  DebugOutputString(4, "CPicEdit::EndEdit");
  if (m_iItem == -1) {
    DebugOutputString(4, "CPicEdit::EndEdit, m_iItem = -1, return FALSE");
    return FALSE;
  }
  const CString value = StoredForm(m_strDisplay);
  const int row = m_iItem;
  // An unchanged row is neither written to the column nor noted as changed.
  if (value != m_strCommitted) {
    SetModify(TRUE);
    m_strCommitted = value;
    if (m_pColumn) m_pColumn->SetString(row, value);
    bool known = false;
    // A row is noted once, however often it is edited, so CheckChangedNumbers asks only once about
    // it.
    for (INT_PTR i = 0; i < m_arrChangedRows.GetSize(); ++i) known = known || m_arrChangedRows[i] == static_cast<DWORD>(row);
    if (!known) m_arrChangedRows.Add(static_cast<DWORD>(row));
  }
  DebugOutputString(4, "Before ShowWindow(SW_HIDE)");
  // Cleared before the window is hidden, so that a call to EndEdit made during the hiding returns
  // at once.
  m_iItem = -1;
  ShowWindow(SW_HIDE);
  DebugOutputString(4, "After ShowWindow(SW_HIDE), returning TRUE in EndEdit");
  return TRUE;
}

int CPicEdit::CheckChangedNumbers(ADDR_ENTRY* pPerson) {
  if (pPerson == nullptr) return -1;
  tagADDR_RECORD record;
  // Zeroed so that lpszNotes has a defined value when a failed conversion leads straight to its
  // release.
  std::memset(&record, 0, sizeof record);
  if (!pPerson->ConvertToAddressRecord(&record)) {
    FreeGlobal(record.lpszNotes);
    return -1;
  }
  for (INT_PTR i = 0; i < m_arrChangedRows.GetSize(); ++i) {
    const int row = static_cast<int>(m_arrChangedRows[i]);
    const int field = PersonPropertyFromRow(row);
    // The numbers are the even properties from 12 to 26, which makes eight slots; property 18 is
    // slot 3.
    if (field < 12 || field > 26 || field % 2 != 0) continue;
    const int slot = (field - 12) / 2;
    tagPHONE_CONNECTION& number = record.Number[slot];
    // CanWeDialThisNumber looks at the default connection, so this local record is pointed at one
    // number after another.
    record.Default.bEMail = FALSE;
    record.Default.DEF_NUM = static_cast<BYTE>(slot);
    record.Default.lpConnection = &number;
    if (number.NUM[0] == '\0' || CanWeDialThisNumber(&record)) continue;
    // A number without an area code is named without empty parentheses.
    CString caption;
    if (number.NUM_AREA[0] != '\0') {
      qv::contactbook::FormatChecked(caption, 40042u, CString(number.NUM_CTRY), CString(number.NUM_AREA),
                                     CString(number.NUM));
    } else {
      qv::contactbook::FormatChecked(caption, 40105u, CString(number.NUM_CTRY), CString(number.NUM));
    }
    if (MsgBoxTextId(this, 40032, static_cast<LPCSTR>(caption), MB_YESNO) != IDYES) {
      CAddrColumn* column = m_pList ? m_pList->GetPersonDataColumn() : m_pColumn;
      // Any answer but Yes brings back the number the person was selected with; the test of the
      // size covers a list that was not filled.
      if (column && slot < m_arrSavedNumbers.GetSize()) column->SetString(row, m_arrSavedNumbers[slot]);
    }
  }
  FreeGlobal(record.lpszNotes);
  return -1;
}

BOOL CPicEdit::SubclassEdit(UINT nID, CWnd* pParent) {
  if (nID == 0 || pParent == nullptr) {
    DebugOutputString(4, "CPicEdit::SubclassEdit -- Control iD or parent window class is invalid!\n");
    return FALSE;
  }
  if (!pParent->IsKindOf(RUNTIME_CLASS(CDialog))) {
    DebugOutputString(4, "CPicEdit::SubclassEdit -- Parent class is not a CFormView or CDialog!\n");
    return FALSE;
  }
  if (!SubclassDlgItem(nID, pParent)) {
    DebugOutputString(4, "CPicEdit::SubclassEdit -- Could not subclass edit control!\n");
    return FALSE;
  }
  // Set only once the control has been taken over, so a failed attempt leaves the flag as it was.
  m_bSubclassed = TRUE;
  return TRUE;
}

BOOL CPicEdit::SubclassEdit(HWND hWnd) {
  if (!::IsWindow(hWnd)) {
    DebugOutputString(4, "CPicEdit::SubclassEdit -- window handle is invalid!\n");
    return FALSE;
  }
  if (!SubclassWindow(hWnd)) {
    DebugOutputString(4, "CPicEdit::SubclassEdit -- Could not subclass edit control!\n");
    return FALSE;
  }
  m_bSubclassed = TRUE;
  return TRUE;
}
