// Fuzzes the printer records read from the registry: the input is a machine hive (REGEDIT4 text),
// then a DEVMODE after the part marker. Every printer the hive holds is listed, enumerated at each
// level, opened, asked for its settings with the DEVMODE merged in, and made into a DC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_root.h"
#include "gdi/dc.h"
#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "printer_store.h"

namespace {

void enumerate(DWORD flags, DWORD level) {
  DWORD needed = 0, count = 0;
  EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count);
  if (needed == 0 || needed > (1u << 24)) return;
  std::vector<BYTE> buffer(needed);
  EnumPrintersA(flags, nullptr, level, buffer.data(), needed, &needed, &count);
  // One byte short must fail without writing past the buffer.
  std::vector<BYTE> short_buffer(needed - 1);
  EnumPrintersA(flags, nullptr, level, short_buffer.data(), needed - 1, &needed, &count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  qv::fuzz::fresh_root({{"system.reg", parts[0]}});

  // A caller's DEVMODE holds dmSize + dmDriverExtra bytes: the buffer is as long as the input or
  // as that, zero-filled past the input.
  DEVMODEA head{};
  if (!parts[1].empty()) std::memcpy(&head, parts[1].data(), std::min(parts[1].size(), sizeof head));
  std::vector<std::uint8_t> in(std::max<std::size_t>({parts[1].size(), sizeof(DEVMODEA),
                                                       std::size_t(head.dmSize) + head.dmDriverExtra}),
                               0);
  std::copy(parts[1].begin(), parts[1].end(), in.begin());
  auto* devmode = reinterpret_cast<DEVMODEA*>(in.data());

  qv::gdi::default_printer();
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    enumerate(PRINTER_ENUM_LOCAL, level);
    enumerate(PRINTER_ENUM_DEFAULT, level);
  }
  for (const qv::gdi::PrinterRecord& printer : qv::gdi::list_printers()) {
    std::string name = printer.name;
    qv::gdi::printer_devmode(name);
    qv::gdi::printer_device(qv::gdi::merge_devmode(printer.devmode, devmode));
    HANDLE handle = nullptr;
    if (OpenPrinterA(name.data(), &handle, nullptr)) {
      for (DWORD level : {1u, 2u, 4u, 5u}) {
        DWORD needed = 0;
        GetPrinterA(handle, level, nullptr, 0, &needed);
        if (needed == 0 || needed > (1u << 24)) continue;
        std::vector<BYTE> buffer(needed);
        GetPrinterA(handle, level, buffer.data(), needed, &needed);
      }
      const LONG out_size = DocumentPropertiesA(nullptr, handle, name.data(), nullptr, nullptr, 0);
      if (out_size > 0 && out_size < (1 << 20)) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(out_size));
        DocumentPropertiesA(nullptr, handle, name.data(), reinterpret_cast<DEVMODEA*>(out.data()), devmode,
                            DM_IN_BUFFER | DM_OUT_BUFFER);
      }
      ClosePrinter(handle);
    }
    for (const DEVMODEA* dm : {static_cast<const DEVMODEA*>(nullptr), static_cast<const DEVMODEA*>(devmode)}) {
      if (HDC dc = CreateDCA("WINSPOOL", name.c_str(), nullptr, dm)) {
        for (int index : {HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY, PHYSICALWIDTH, PHYSICALHEIGHT, BITSPIXEL})
          GetDeviceCaps(dc, index);
        DeleteDC(dc);
      }
    }
  }
  return 0;
}
