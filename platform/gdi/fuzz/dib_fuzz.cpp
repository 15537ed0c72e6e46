// Fuzzes the bitmap headers given to GDI: the input is a BITMAPINFO (header, then colour table or
// masks), then pixels after the part marker. The header goes through every call that takes one,
// with as many pixel bytes as it describes, on a memory DC with a palette selected. Every header is
// parsed; only images of a few thousand pixels are drawn, since each call walks every pixel of its
// source and a wider image runs the same row code again (a 66304 x 21 bitmap took 0.6 s an input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dib.h"
#include "fuzz_input.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  if (parts[0].size() < sizeof(BITMAPINFOHEADER)) return 0;
  // A caller's BITMAPINFO holds the header's biSize bytes and a colour table of up to 256 entries
  // (or three masks) after them: the buffer is as long as that, zero-filled past the input.
  BITMAPINFOHEADER head;
  std::memcpy(&head, parts[0].data(), sizeof head);
  if (head.biSize > 4096) return 0;
  std::vector<std::uint8_t> info(std::max<std::size_t>(parts[0].size(), head.biSize + 256 * 4), 0);
  std::copy(parts[0].begin(), parts[0].end(), info.begin());
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const UINT usage = head.biClrImportant & 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS;

  auto layout = qv::gdi::parse_dib(bmi, usage);
  constexpr std::uint64_t kMostPixels = 1u << 14;
  if (!layout || layout->image_size() > (1u << 16) ||
      std::uint64_t(layout->width) * std::uint64_t(layout->height) > kMostPixels)
    return 0;
  std::vector<std::uint8_t> bits(layout->image_size(), 0);
  std::copy_n(parts[1].begin(), std::min(parts[1].size(), bits.size()), bits.begin());

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 16, 16);
  HGDIOBJ old_bitmap = SelectObject(dc, target);
  alignas(LOGPALETTE) std::uint8_t pal_bytes[sizeof(LOGPALETTE) + 15 * sizeof(PALETTEENTRY)] = {};
  auto* pal = reinterpret_cast<LOGPALETTE*>(pal_bytes);
  pal->palVersion = 0x300;
  pal->palNumEntries = 16;
  for (int i = 0; i < 16; ++i) pal->palPalEntry[i] = {BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 8), 0};
  HPALETTE palette = CreatePalette(pal);
  HPALETTE old_palette = SelectPalette(dc, palette, FALSE);

  const int w = layout->width, h = layout->height;
  StretchDIBits(dc, 0, 0, 16, 16, 0, 0, w, h, bits.data(), bmi, usage, SRCCOPY);
  StretchDIBits(dc, 2, 2, -5, 7, w / 2, h / 3, -w, h, bits.data(), bmi, usage, SRCCOPY);
  SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits.data(), bmi, usage);
  SetDIBitsToDevice(dc, -3, 1, DWORD(w), DWORD(h), 1, 1, UINT(h / 2), UINT(h), bits.data(), bmi, usage);
  if (HBITMAP made = CreateDIBitmap(dc, &bmi->bmiHeader, CBM_INIT, bits.data(), bmi, usage)) {
    SetDIBits(dc, made, 0, UINT(h), bits.data(), bmi, usage);
    std::vector<std::uint8_t> out_info(info);
    std::vector<std::uint8_t> out(bits.size());
    GetDIBits(dc, made, 0, UINT(h), out.data(), reinterpret_cast<BITMAPINFO*>(out_info.data()), usage);
    DeleteObject(made);
  }
  void* section_bits = nullptr;
  if (HBITMAP section = CreateDIBSection(dc, bmi, usage, &section_bits, nullptr, 0)) {
    if (section_bits) std::memcpy(section_bits, bits.data(), bits.size());
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, section);
    BitBlt(dc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(section);
  }
  SelectPalette(dc, old_palette, FALSE);
  DeleteObject(palette);
  SelectObject(dc, old_bitmap);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
