// The object table: stock objects, live counts, deletion of selected objects, GetObject, regions,
// and use from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/errors.h"
#include "gdi/testing.h"
#include "gdi_fixture.h"

namespace {

using qv::gdi::testing::live_object_count;
using qv::test::Canvas;

class GdiObjects : public qv::test::GdiTest {};

TEST_F(GdiObjects, StockObjectsHaveTheirKindsAndAreNeverDeleted) {
  struct Case {
    int index;
    DWORD type;
  } cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {NULL_BRUSH, OBJ_BRUSH},  {BLACK_PEN, OBJ_PEN},
               {NULL_PEN, OBJ_PEN},      {SYSTEM_FONT, OBJ_FONT},  {DEFAULT_GUI_FONT, OBJ_FONT},
               {DEFAULT_PALETTE, OBJ_PAL}, {DC_BRUSH, OBJ_BRUSH}, {DC_PEN, OBJ_PEN}};
  for (auto c : cases) {
    HGDIOBJ stock = GetStockObject(c.index);
    ASSERT_NE(stock, nullptr) << c.index;
    EXPECT_EQ(GetObjectType(stock), c.type) << c.index;
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetObjectType(stock), c.type) << "still there";
  }
  EXPECT_EQ(GetStockObject(9), nullptr);
  LOGBRUSH lb{};
  GetObjectA(GetStockObject(GRAY_BRUSH), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
  LOGPEN lp{};
  GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp);
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_NULL));
}

TEST_F(GdiObjects, LiveCountFollowsCreationAndDeletion) {
  size_t before = live_object_count();
  HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  HFONT font = qv::test::make_font(-12);
  HRGN region = CreateRectRgn(0, 0, 5, 5);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(live_object_count(), before + 5);
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectA(pen, 0, nullptr), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(font),
                    static_cast<HGDIOBJ>(region)})
    EXPECT_TRUE(DeleteObject(o));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(live_object_count(), before);
  // Deleted handles are gone for good.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(GdiObjects, ASelectedPenIsDeletedWhenItIsDeselected) {
  Canvas canvas(4, 4);
  size_t before = live_object_count();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(live_object_count(), before + 1);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));  // still usable
  SelectObject(canvas.dc(), old);
  EXPECT_EQ(live_object_count(), before);
  EXPECT_EQ(GetObjectType(pen), 0u);
}

TEST_F(GdiObjects, InvalidHandlesAndArgumentsFail) {
  EXPECT_EQ(CreatePen(9, 1, 0), nullptr);
  EXPECT_EQ(CreateHatchBrush(17, 0), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HDC not_a_dc = reinterpret_cast<HDC>(GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(not_a_dc, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x12345)), nullptr);
  EXPECT_EQ(SetTextColor(not_a_dc, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(not_a_dc));
  EXPECT_FALSE(DeleteObject(dc));  // a DC goes with DeleteDC
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiObjects, RegionsCombineIntoRectangleSets) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  RECT box;
  struct Case {
    int mode;
    int kind;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}},
  };
  for (auto c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    EXPECT_TRUE(PtInRegion(out, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(out, c.out.x, c.out.y)) << c.mode;
  }
  CombineRgn(out, a, b, RGN_OR);
  EXPECT_EQ(GetRgnBox(out, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 15);
  // A union that is a rectangle again is one rectangle.
  HRGN left = CreateRectRgn(0, 0, 5, 10), right = CreateRectRgn(5, 0, 10, 10);
  EXPECT_EQ(CombineRgn(out, left, right, RGN_OR), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(out, a));
  EXPECT_EQ(OffsetRgn(out, 100, 0), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(out, 100, 0));
  EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
  for (HRGN r : {a, b, out, left, right}) DeleteObject(r);
}

TEST_F(GdiObjects, SeveralThreadsMakeDrawAndDeleteObjectsAtOnce) {
  constexpr int kThreads = 8, kRounds = 40;
  size_t before = live_object_count();
  std::atomic<int> failures{0};
  HPEN shared_pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 255));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateBitmap(64, 32, 1, t % 2 ? 1 : 32, nullptr);
      HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
      for (int i = 0; i < kRounds; ++i) {
        HBRUSH brush = CreateSolidBrush(RGB(i, t, 0));
        HFONT font = qv::test::make_font(10 + i % 7);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, shared_pen);
        HGDIOBJ old_font = SelectObject(dc, font);
        if (!Rectangle(dc, 0, 0, 30, 20) || !TextOutA(dc, 2, 2, "thread", 6)) ++failures;
        SelectObject(dc, old_font);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        if (!DeleteObject(brush) || !DeleteObject(font)) ++failures;
      }
      if (GetPixel(dc, 0, 0) != RGB(0, 0, 0) && GetPixel(dc, 0, 0) != RGB(0, 0, 255)) ++failures;
      SelectObject(dc, old_bitmap);
      DeleteObject(bitmap);
      DeleteDC(dc);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  DeleteObject(shared_pen);
  EXPECT_EQ(live_object_count(), before);
}

}  // namespace
