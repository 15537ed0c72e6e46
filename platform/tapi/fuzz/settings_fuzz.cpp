// Fuzzes the simulator's settings as the platform root holds them: the input is
// tapi/simulator.ini, then tapi/cardnumbers.ini after the part marker. The settings become the
// simulator's lines, addresses, phones, locations and cards, which an application then queries:
// device and address capabilities, translate capabilities, an address translation, phone
// capabilities, each with a buffer grown to the size asked for.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fuzz_root.h"
#include "tapi/provider.h"
#include "tapi/tapi.h"

namespace {

void CALLBACK on_line(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void CALLBACK on_phone(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Calls query with a block of the given type, growing it once to the size it needs.
template <typename T>
void query(const std::function<LONG(T*)>& call) {
  std::vector<std::uint8_t> block(sizeof(T) + 64, 0);
  auto* fixed = reinterpret_cast<T*>(block.data());
  fixed->dwTotalSize = static_cast<DWORD>(block.size());
  if (call(fixed) != 0 || fixed->dwNeededSize <= fixed->dwTotalSize || fixed->dwNeededSize > (1u << 20)) return;
  const DWORD needed = fixed->dwNeededSize;
  block.assign(needed, 0);
  fixed = reinterpret_cast<T*>(block.data());
  fixed->dwTotalSize = needed;
  call(fixed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  const auto root = qv::fuzz::fresh_root({{"tapi/simulator.ini", parts[0]}, {"tapi/cardnumbers.ini", parts[1]}});
  ::chmod((root / "tapi" / "cardnumbers.ini").c_str(), 0600);
  qv::tapi::install_provider(nullptr);  // the next application loads the settings afresh

  HLINEAPP app = 0;
  DWORD lines = 0;
  if (lineInitialize(&app, nullptr, on_line, "Fuzz", &lines) == 0) {
    for (DWORD device = 0; device < lines && device < 16; ++device) {
      DWORD version = 0;
      LINEEXTENSIONID ext{};
      if (lineNegotiateAPIVersion(app, device, 0x00010003, 0x00010004, &version, &ext) != 0) continue;
      DWORD addresses = 0;
      query<LINEDEVCAPS>([&](LINEDEVCAPS* caps) {
        const LONG rc = lineGetDevCaps(app, device, version, 0, caps);
        if (rc == 0) addresses = caps->dwNumAddresses;
        return rc;
      });
      for (DWORD address = 0; address < addresses && address < 16; ++address)
        query<LINEADDRESSCAPS>(
            [&](LINEADDRESSCAPS* caps) { return lineGetAddressCaps(app, device, address, version, 0, caps); });
      query<LINETRANSLATECAPS>([&](LINETRANSLATECAPS* caps) { return lineGetTranslateCaps(app, version, caps); });
      for (const char* address : {"+1 (206) 555-1212", "+44 20 7946 0000", "5551212"})
        for (DWORD card : {0u, 1u, 7u})
          query<LINETRANSLATEOUTPUT>([&](LINETRANSLATEOUTPUT* out) {
            return lineTranslateAddress(app, device, version, address, card, 0, out);
          });
      HLINE line = 0;
      if (lineOpen(app, device, &line, version, 0, 0, LINECALLPRIVILEGE_NONE, 0, nullptr) == 0) lineClose(line);
    }
    lineShutdown(app);
  }
  HPHONEAPP phone_app = 0;
  DWORD phones = 0;
  if (phoneInitialize(&phone_app, nullptr, on_phone, "Fuzz", &phones) == 0) {
    for (DWORD device = 0; device < phones && device < 16; ++device) {
      DWORD version = 0;
      PHONEEXTENSIONID ext{};
      if (phoneNegotiateAPIVersion(phone_app, device, 0x00010003, 0x00010004, &version, &ext) != 0) continue;
      query<PHONECAPS>([&](PHONECAPS* caps) { return phoneGetDevCaps(phone_app, device, version, 0, caps); });
    }
    phoneShutdown(phone_app);
  }
  return 0;
}
