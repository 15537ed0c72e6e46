// COM's base: interface identifiers, IUnknown, result codes and the method macros the MAPI
// interfaces are declared with.
#pragma once

#include <cstring>

#include "kernel/types.h"

// Supplies the COM vocabulary the MAPI interfaces are written in: a 16-byte identifier compared
// byte by byte, macros that expand to plain virtual methods returning HRESULT, and result codes
// whose sign separates success from failure. An interface derives from IUnknown and declares its
// methods through STDMETHOD and PURE; callers test what comes back with SUCCEEDED or FAILED. The
// guarded definitions give way to any header that defined the same name earlier.
typedef LONG SCODE;

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
#endif
// IsEqualGUID compares raw memory, so padding bytes could make equal identifiers differ; 4 + 2 + 2
// + 8 = 16 proves there are none.
static_assert(sizeof(GUID) == 16);

typedef GUID IID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef const IID* LPCIID;
typedef const IID& REFIID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0

// Shared with other COM-style headers, so each is defined once.
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
// Tests the sign alone: S_FALSE (1) therefore counts as success, while E_FAIL (0x80004005) has the
// top bit set and is negative as an HRESULT.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
#ifndef HR_SUCCEEDED
#define HR_SUCCEEDED(hr) SUCCEEDED((SCODE)(hr))
#endif
#ifndef HR_FAILED
#define HR_FAILED(hr) FAILED((SCODE)(hr))
#endif
#ifndef GetScode
#define GetScode(hr) ((SCODE)(hr))
#endif
#ifndef ResultFromScode
#define ResultFromScode(sc) ((HRESULT)(sc))
#endif

#ifndef SEVERITY_SUCCESS
#define SEVERITY_SUCCESS 0
#endif
#ifndef SEVERITY_ERROR
#define SEVERITY_ERROR 1
#endif
#ifndef FACILITY_NULL
#define FACILITY_NULL 0
#endif
#ifndef FACILITY_WIN32
#define FACILITY_WIN32 7
#endif
#ifndef FACILITY_ITF
#define FACILITY_ITF 4
#endif
#ifndef MAKE_SCODE
// The parts are combined without masking, so a code above 0xFFFF would spill into the facility.
// MAKE_SCODE(1, 4, 0x10F) gives 0x8004010F.
#define MAKE_SCODE(sev, fac, code) \
  ((SCODE)(((ULONG)(sev) << 31) | ((ULONG)(fac) << 16) | ((ULONG)(code))))
#endif

#ifndef S_OK
#define S_OK ((HRESULT)0L)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1L)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_ACCESSDENIED
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif

// Interface identifiers of the OLE form {l-w1-w2-C000-000000000046}.
#define DEFINE_OLEGUID(name, l, w1, w2) \
  inline constexpr GUID name = {l, w1, w2, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}

DEFINE_OLEGUID(IID_IUnknown, 0x00000000L, 0, 0);

class IUnknown {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;

 protected:
  // Objects are destroyed by Release only.
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
