// Fuzzes telclass's reading of the variable-size structures the telephony API fills: the input is
// the translation capabilities, a call's information, a line's and an address's capabilities, a
// phone's capabilities and a device id (VARSTRING) or call list, joined by the part marker. Each
// becomes a block of the library heap, as a fetch leaves it (dwTotalSize the block's own size,
// everything else as the provider wrote it), and every getter reads it: the dialing locations
// and calling cards by index, name and id with their texts and toll prefixes, the caller and
// called ids, the line, address and phone names. Every text must lie whole inside its block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "internal.h"
#include "telclass/telclass.h"

namespace {

// A heap block holding the bytes (zero-filled to the fixed part), its dwTotalSize the block's.
template <class T>
T* block_of(std::span<const std::uint8_t> bytes) {
  const size_t size = std::max(bytes.size(), sizeof(T));
  auto* block = static_cast<std::uint8_t*>(CTapiApp::AllocVarStruct(static_cast<DWORD>(size)));
  if (block == nullptr) return nullptr;
  DWORD total;
  std::memcpy(&total, block, sizeof total);
  std::copy(bytes.begin(), bytes.end(), block);
  std::memcpy(block, &total, sizeof total);
  return reinterpret_cast<T*>(block);
}

const void* g_block = nullptr;

// A text read from g_block: the empty text, or one ending inside the block.
void check_text(LPCSTR text) {
  if (text == nullptr) std::abort();
  if (*text == 0) return;
  const auto* begin = static_cast<const char*>(g_block);
  DWORD total;
  std::memcpy(&total, begin, sizeof total);
  if (text < begin || text >= begin + total) std::abort();
  if (std::memchr(text, 0, static_cast<size_t>(begin + total - text)) == nullptr) std::abort();
}

class FuzzApp : public CTapiApp {
 public:
  void Use(LINETRANSLATECAPS* caps) {
    ReleaseTranslateCaps();
    m_pTranslateCaps = caps;
  }
};

class FuzzCall : public CTapiCall {
 public:
  FuzzCall() : CTapiCall(nullptr, 0) {}
  void Use(LINECALLINFO* info) {
    ReleaseCallInfo();
    m_pCallInfo = info;
  }
};

class FuzzLine : public CTapiLine {
 public:
  void Use(LINEDEVCAPS* caps) {
    ReleaseLineCaps();
    m_pDevCaps = caps;
  }
};

class FuzzAddress : public CTapiLineAddress {
 public:
  FuzzAddress() : CTapiLineAddress(nullptr, 3) {}
  void Use(LINEADDRESSCAPS* caps) {
    CTapiApp::FreeVarStruct(m_pAddressCaps);
    m_pAddressCaps = caps;
  }
};

class FuzzPhone : public CTapiPhone {
 public:
  void Use(PHONECAPS* caps) {
    ReleasePhoneCaps();
    m_pPhoneCaps = caps;
  }
};

void read_location(CTapiLocation& location) {
  for (LPCSTR text : {location.GetLocationName(), location.GetCityCode(), location.GetLocalAccessCode(),
                      location.GetLongDistanceAccessCode(), location.GetTollPrefixList(),
                      location.GetCancelCallWaiting()})
    check_text(text);
  (void)location.GetPermanentLocationId();
  const DWORD prefixes = location.GetNumTollPrefixes();
  char prefix[8];
  for (DWORD i = 0; i <= prefixes && i < 16; ++i) location.GetTollPrefix(i, prefix, static_cast<int>(i % 8) + 1);
  location.DoesContainTollPrefix("+1 (206) 9765551234");
  location.DoesContainTollPrefix("+44 20 79460000");
}

void read_card(CTapiCallingCard& card) {
  for (LPCSTR text : {card.GetCardName(), card.GetSameAreaRule(), card.GetLongDistanceRule(),
                      card.GetInternationalRule()})
    check_text(text);
  (void)card.GetPermanentCardId();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzApp app;
  const auto parts = qv::fuzz::split_parts(data, size, 6);

  auto* caps = block_of<LINETRANSLATECAPS>(parts[0]);
  app.Use(caps);
  g_block = caps;
  if (caps != nullptr) {
    CTapiLocation location;
    for (DWORD i = 0; i < caps->dwNumLocations && i < 8; ++i) {
      if (!location.FindLocationIndex(i)) continue;
      read_location(location);
      const std::string name = location.GetLocationName();
      if (location.FindLocationName(name.c_str())) read_location(location);
    }
    if (location.FindLocationCurrent()) read_location(location);
    CTapiCallingCard card;
    for (DWORD i = 0; i < caps->dwNumCards && i < 8; ++i) {
      if (!card.FindCallingCardIndex(i)) continue;
      read_card(card);
      const std::string name = card.GetCardName();
      if (card.FindCallingCardName(name.c_str())) read_card(card);
    }
    if (card.FindCallingCardPreferred()) read_card(card);
  }

  {
    FuzzCall call;
    auto* info = block_of<LINECALLINFO>(parts[1]);
    call.Use(info);
    g_block = info;
    for (LPCSTR text : {call.GetCallerId(), call.GetCallerIdName(), call.GetCalledId(), call.GetCalledIdName(),
                        call.GetConnectedId(), call.GetConnectedIdName(), call.GetRedirectionId(),
                        call.GetRedirectionIdName(), call.GetRedirectingId(), call.GetRedirectingIdName()})
      check_text(text);
  }
  {
    FuzzLine line;
    auto* dev = block_of<LINEDEVCAPS>(parts[2]);
    line.Use(dev);
    g_block = dev;
    check_text(line.GetLineName());
    (void)line.GetNumAddresses();
    (void)line.GetPermanentLineId();
  }
  {
    FuzzAddress address;
    auto* address_caps = block_of<LINEADDRESSCAPS>(parts[3]);
    address.Use(address_caps);
    g_block = address_caps;
    LPCSTR name = address.GetAddressName();
    if (std::strcmp(name, "Address 3") != 0) check_text(name);
  }
  {
    FuzzPhone phone;
    auto* phone_caps = block_of<PHONECAPS>(parts[4]);
    phone.Use(phone_caps);
    g_block = phone_caps;
    check_text(phone.GetPhoneName());
  }
  // A device id and a call list are read as records of their lists.
  if (auto* id = block_of<VARSTRING>(parts[5])) {
    for (DWORD i = 0; i < 64; ++i)
      if (!qv::telclass::var_record(id, id->dwStringSize, id->dwStringOffset, sizeof(DWORD), i)) break;
    auto* list = reinterpret_cast<LINECALLLIST*>(id);
    for (DWORD i = 0; i < list->dwCallsNumEntries && i < 64; ++i)
      if (!qv::telclass::var_record(list, list->dwCallsSize, list->dwCallsOffset, sizeof(HCALL), i)) break;
    CTapiApp::FreeVarStruct(id);
  }
  return 0;
}
