// Reference counting for the provider's objects.
#pragma once

#include <atomic>

#include "mapi/interfaces.h"

namespace qv::mapi {

// Implements AddRef and Release for an object made with one reference; QueryInterface answers
// `this` for the identifiers that supports() accepts.
template <class Interface>
class RefCounted : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, LPVOID* ppv) override {
    if (!ppv) return MAPI_E_INVALID_PARAMETER;
    if (!IsEqualIID(riid, IID_IUnknown) && !supports(riid)) {
      *ppv = nullptr;
      return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    this->AddRef();
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual bool supports(REFIID riid) const = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace qv::mapi
