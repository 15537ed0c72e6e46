// CObject and its run-time class records: dynamic type tests, creation by name, schema numbers
// and the DECLARE_/IMPLEMENT_ macros the libraries' classes use.
#pragma once

#include <cstddef>
#include <new>

#include "kernel/types.h"

#define AFXAPI
#define AFX_CDECL
#define AFX_DATA
#define AFX_EXT_CLASS __attribute__((visibility("default")))
#define AFX_EXT_API __attribute__((visibility("default")))
#define AFX_EXT_DATA __attribute__((visibility("default")))
#define AFX_CORE_DATA
#define AFX_INLINE inline

// Debug-build checks of the class library; this layer builds the release forms.
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(class_name, p) ((void)0)
#define TRACE(...) ((void)0)
#define TRACE0(s) ((void)0)
#define TRACE1(s, a) ((void)0)
#define TRACE2(s, a, b) ((void)0)
#define TRACE3(s, a, b, c) ((void)0)
#define DEBUG_NEW new

#ifndef _countof
#define _countof(array) (sizeof(array) / sizeof((array)[0]))
#endif

class CObject;
class CArchive;
class CDumpContext;  // diagnostics are not built; Dump never writes

// A schema number ORed with this lets one class read every stored schema of itself
// (CArchive::GetObjectSchema tells which one is being read).
#define VERSIONABLE_SCHEMA (0x80000000u)

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serializable
  CObject*(PASCAL* m_pfnCreateObject)();  // NULL: not creatable
  // A function rather than a pointer so that records in different libraries link up
  // whatever order the libraries are initialised in.
  CRuntimeClass*(PASCAL* m_pfnGetBaseClass)();

  CObject* CreateObject();
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
  CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }

  // The new-class record of an archive: WORD schema, WORD name length, the name's bytes.
  void Store(CArchive& ar) const;
  // Reads a new-class record and finds the class among those registered for the current
  // module state; NULL when the name is unknown or does not fit.
  static CRuntimeClass* PASCAL Load(CArchive& ar, UINT* pwSchemaNum);

  // The registered serializable class of that name in the current module state (its own
  // classes, the class library's, and those of the extension libraries in its chain).
  static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
  static CObject* PASCAL CreateObject(LPCSTR lpszClassName);
};

// Registers a class for lookup by name, as IMPLEMENT_SERIAL does when its library loads.
// The class belongs to the module (executable or shared library) whose code registers it.
void AFXAPI AfxClassInit(CRuntimeClass* pNewClass);

// Registers a class while its library is loaded (IMPLEMENT_SERIAL makes one per class).
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
  ~AFX_CLASSINIT();
  AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
  AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;
  CRuntimeClass* m_pClass;
};

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsSerializable() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}
  virtual void Dump(CDumpContext& dc) const { (void)dc; }

  static CRuntimeClass classCObject;
  static CRuntimeClass* PASCAL _GetBaseClass() { return nullptr; }

  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                              \
 public:                                                         \
  static CRuntimeClass class##class_name;                        \
  static CRuntimeClass* PASCAL _GetBaseClass();                  \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                            \
  DECLARE_DYNAMIC(class_name)                                    \
  static CObject* PASCAL CreateObject();                         \
  static void PASCAL Construct(void* p);

#define DECLARE_SERIAL(class_name)                               \
  DECLARE_DYNCREATE(class_name)                                  \
  friend CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb);

#define QV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                       \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                  static_cast<UINT>(wSchema), pfnNew,               \
                                                  &class_name::_GetBaseClass};                      \
  CRuntimeClass* PASCAL class_name::_GetBaseClass() { return RUNTIME_CLASS(base_class_name); }      \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  QV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define QV_IMPLEMENT_CREATE(class_name)                                     \
  CObject* PASCAL class_name::CreateObject() { return new class_name; }   \
  void PASCAL class_name::Construct(void* p) { new (p) class_name; }

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
  QV_IMPLEMENT_CREATE(class_name)                        \
  QV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                 \
  QV_IMPLEMENT_CREATE(class_name)                                                              \
  QV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, &class_name::CreateObject)   \
  static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                    \
  CArchive& AFXAPI operator>>(CArchive& ar, class_name*& pOb) {                                \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                  \
    return ar;                                                                                 \
  }

// IsKindOf followed by a cast; NULL when the object is not of that class.
#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), object)))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

CObject* AFXAPI AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);
