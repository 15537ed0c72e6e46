// CObject and CRuntimeClass.
#include "mfc/object.h"

#include <cstring>

#include "module_registry.h"

// Provides run-time class information: each class has a CRuntimeClass record, and GetBaseClass
// links the records up to this root. Kind tests walk that chain, while creation by name first
// looks up the record through the module state. Records enter the registry when AFX_CLASSINIT or
// AfxClassInit runs, and the name lookup depends on that. Schema 0xFFFF marks a class as not
// serializable.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                       &CObject::_GetBaseClass};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

void CObject::Serialize(CArchive& ar) { (void)ar; }

CObject* CRuntimeClass::CreateObject() { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares record addresses, not names. A class counts as derived from itself, and a null
// pBaseClass gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* c = this; c; c = c->GetBaseClass()) {
    if (c == pBaseClass) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  return qv::mfc::find_class(*AfxGetModuleState(), lpszClassName);
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
  CRuntimeClass* cls = FromName(lpszClassName);
  return cls ? cls->CreateObject() : nullptr;
}

// The class belongs to the module whose code registers it.
__attribute__((noinline)) void AFXAPI AfxClassInit(CRuntimeClass* pNewClass) {
  // The return address identifies the registering module, so the function must stay out of line:
  // inlined, it would yield the address of an outer caller.
  qv::mfc::register_class(pNewClass, QV_CALLER_MODULE());
}

__attribute__((noinline)) AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass) {
  qv::mfc::register_class(pNewClass, QV_CALLER_MODULE());
}
// Ties the registration to this object's lifetime, so a record is withdrawn when its static
// initializer is destroyed.
AFX_CLASSINIT::~AFX_CLASSINIT() { qv::mfc::unregister_class(m_pClass); }

CObject* AFXAPI AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
  return (pObject && pObject->IsKindOf(pClass)) ? pObject : nullptr;
}
