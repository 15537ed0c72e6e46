// Device contexts and GDI objects through the class library: painting in OnPaint, owner-drawn
// list items drawn by the control's own object, bitmaps from resources, the objects a selection
// replaces given back as objects of their class.
#include <vector>

#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

class CPaintedWnd : public CWnd {
 protected:
  afx_msg void OnPaint() {
    // CPaintDC begins and ends the painting, which marks the area as drawn. Without it the window
    // would stay invalid and be sent WM_PAINT again.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The blue fill has to come first, as it covers the whole client area and would wipe out the
    // square.
    dc.FillSolidRect(&client, kBlue);
    CBrush red(kRed);
    CRect square(10, 10, 20, 20);
    dc.FillRect(&square, &red);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintedWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

class COwnerDrawnList : public CListCtrl {
 public:
  std::vector<UINT> drawn;
  // Windows sends the draw request to the list's parent. The parent here is a plain CWnd, and the
  // request is passed back to the list's own object, which ends up in this override.
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
    drawn.push_back(lpDrawItemStruct->itemID);
    // The DC belongs to the sender of the message. FromHandle wraps it in a temporary object,
    // which is not deleted here.
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    // Item 1 alone is red, so a pixel can tell the second row from its neighbours.
    dc->FillSolidRect(&lpDrawItemStruct->rcItem, lpDrawItemStruct->itemID == 1 ? kRed : kBlue);
  }
};

class DeviceContexts : public WinTest {};

TEST_F(DeviceContexts, PaintDcDrawsIntoTheWindowsSurface) {
  CPaintedWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "paint", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr));
  wnd.Invalidate();
  // Sends WM_PAINT at once, so the pixels can be read without running a message loop.
  wnd.UpdateWindow();
  CClientDC dc(&wnd);
  EXPECT_EQ(dc.GetPixel(15, 15), kRed);
  EXPECT_EQ(dc.GetPixel(20, 20), kBlue);  // the right and bottom edges are outside a rectangle
  EXPECT_EQ(dc.GetPixel(5, 30), kBlue);
}

TEST_F(DeviceContexts, OwnerDrawnListItemsAreDrawnByTheListsObject) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr));
  COwnerDrawnList list;
  // The owner-draw style makes the list ask for each row to be drawn instead of drawing the text
  // itself.
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(0, 0, 200, 150), &parent, 1));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
  // Inserting at the current count appends, so Ann, Bob and Cy become items 0, 1 and 2.
  for (const char* name : {"Ann", "Bob", "Cy"}) list.InsertItem(list.GetItemCount(), name);
  list.Invalidate();
  list.UpdateWindow();
  // The exact match means that one update draws each of the three items once, from top to bottom.
  EXPECT_EQ(list.drawn, (std::vector<UINT>{0, 1, 2}));
  CRect second;
  ASSERT_TRUE(list.GetItemRect(1, &second, LVIR_BOUNDS));
  CClientDC dc(&list);
  EXPECT_EQ(dc.GetPixel(second.left + 2, second.top + 2), kRed);
  EXPECT_STREQ(list.GetItemText(1, 0), "Bob");
}

TEST_F(DeviceContexts, SelectionsGiveBackObjectsOfTheirClassAndBitmapsLoadFromResources) {
  // A file header of 14 bytes and an info header of 40 make 54. The pixels take 8 * 4 * 2 = 64, so
  // the file has 118 bytes.
  std::vector<std::uint8_t> bmp(54 + 8 * 4 * 2, 0);  // 8 x 2, 32 bits per pixel
  // Writes the low n bytes of v, lowest first, as the BMP format stores its numbers. The size 118
  // becomes 118, 0, 0, 0.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 8, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 32, 2);
  // The bitmap must be in the builder before LoadResources is called, or LoadBitmap would not find
  // it.
  builder_.add_bitmap(res::ResourceId(7), bmp);
  LoadResources();

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(7));
  BITMAP info{};
  ASSERT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 2);
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(8));

  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
  CPen pen(PS_SOLID, 1, kRed);
  // The DC's original pen has no object of its own, so SelectObject has to wrap the handle, and
  // the wrapper must be a real CPen.
  CPen* old_pen = memory.SelectObject(&pen);
  ASSERT_NE(old_pen, nullptr);
  EXPECT_TRUE(old_pen->IsKindOf(RUNTIME_CLASS(CPen)));
  // This also takes the pen out of the DC before it is destroyed: locals go in reverse order, so
  // the pen goes before the DC.
  EXPECT_EQ(memory.SelectObject(old_pen), &pen);  // the permanent object comes back
  CBitmap* old_bitmap = memory.SelectObject(&bitmap);
  EXPECT_TRUE(old_bitmap && old_bitmap->IsKindOf(RUNTIME_CLASS(CBitmap)));
  memory.SelectObject(old_bitmap);
}

}  // namespace
}  // namespace qv::mfc::test
