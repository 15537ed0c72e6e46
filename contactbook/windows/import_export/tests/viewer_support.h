// What the viewer tests share: an owner window that records the viewers' notifications, the line
// height of the viewers' font, and column texts.
#pragma once

#include <string>
#include <vector>

#include "file_viewer.h"

namespace contactbook::test {

class ViewerOwner : public CWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return TRUE;
  }
  struct Command {
    int id, code;
    HWND from;
  };
  std::vector<Command> commands;
};

// The line height a viewer measures at its first paint.
inline int ViewerLineHeight(CWnd* pParent) {
  int height = 0;
  for (int i = 0; i < 2; ++i) {  // the first measurement in a process can come out one pixel short
    CFileViewer probe;
    if (!probe.Create(nullptr, "probe", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), pParent, 1)) return 0;
    probe.UpdateWindow();
    height = probe.m_nLineHeight;
    probe.DestroyWindow();
  }
  return height;
}

// The cell texts of column j from the top.
inline std::vector<std::string> ColumnTexts(const CGrid& grid, int j) {
  std::vector<std::string> out;
  POSITION pos = grid.m_columns.FindIndex(j);
  if (!pos) return out;
  auto* c = static_cast<CColumn*>(grid.m_columns.GetAt(pos));
  for (POSITION p = c->GetHeadPosition(); p;) out.emplace_back(static_cast<CCell*>(c->GetNext(p))->GetText());
  return out;
}

}  // namespace contactbook::test
