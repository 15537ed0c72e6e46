// The library's application object and the service's start and stop.
#include "contactbook/address_book.h"

#include <cstring>
#include <string>

#include "contactbook/cmd_target.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "contactbook/upgrade.h"
#include "kernel/file_watch.h"
#include "kernel/modules.h"
#include "mfc/resids.h"
#include "qvhelp/qvhelp.h"
#include "service_state.h"
#include "user/commctrl.h"
#include "user/ctl3d.h"

// Starts and stops the address book service on top of one static MFC application object.
// CAddressBook::InitInstance fills that object from registry settings, loads the resource library
// and makes it the source of resources, creates the hidden command window and then upgrades the
// tables. ExitInstance takes down the window and the registrations first and unloads the resource
// library last. Settings, image list and table context live in the application object; the window,
// the registrations and the library handle live in CAddressBook.
AFX_IMPLEMENT_STATIC_MODULE_STATE("quorvdb.dll")

namespace {

constexpr const char* kContactbookKey = "\\Contactbook";
constexpr DWORD kPathSize = 260;
constexpr int kEntryImageWidth = 16;
constexpr int kEntryImageGrowth = 10;
constexpr UINT kEntryImagesBitmap = 108;
// The engine setting that InitInstance gives the shared context: tries per lock.
constexpr int kLockAttempts = 20;

// The member must hold null or a block from malloc, because the old text goes to free. A null
// value just clears it.
void ReplaceAppString(LPCTSTR& member, const char* value) {
  free(const_cast<char*>(member));
  member = value ? strdup(value) : nullptr;
}

void ReadSetting(const char* name, DWORD& setting) {
  setting = 0;
  qvhelpGetRegistryLocalBinary(kContactbookKey, name, &setting, sizeof setting);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDatabaseDLL, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CDatabaseDLL::CDatabaseDLL() : CWinApp("quorvdb.dll") {}

BOOL CDatabaseDLL::InitInstance() {
  DebugInitializeApp("quorvane.ini", "database");
  DebugOutputString(4, "CDatabaseDLL::InitInstance");
  SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  return TRUE;
}

int CDatabaseDLL::ExitInstance() { return CWinApp::ExitInstance(); }

static CDatabaseDLL theDatabaseApp;
AFX_IMPLEMENT_LIBRARY_APP_START()

CDatabaseDLL* GetDatabaseApp() { return &theDatabaseApp; }

CAddressBook::CAddressBook() = default;

CAddressBook::~CAddressBook() {
  CONTACTBOOK_MANAGE_STATE();
  CWinApp* app = AfxGetApp();
  ReplaceAppString(app->m_pszHelpFilePath, nullptr);
  ReplaceAppString(app->m_pszProfileName, nullptr);
  // Empties the map without deleting the objects it points to; ExitInstance deletes those, so it
  // has to run first.
  m_mapRegistrations.RemoveAll();
  DropSpareTables();
}

BOOL CAddressBook::InitInstance() {
  CONTACTBOOK_MANAGE_STATE();
  CDatabaseDLL* app = GetDatabaseApp();
  ReplaceAppString(app->m_pszProfileName, "QUORVANE.INI");
  InitCommonControls();

  char helpFile[kPathSize] = {};
  char resourceDll[kPathSize] = {};
  qvhelpGetRegistryLocalString(kContactbookKey, "HelpFile", helpFile, kPathSize);
  qvhelpGetRegistryLocalString(kContactbookKey, "ResourceDll", resourceDll, kPathSize);
  ReadSetting("Groups", app->m_dwGroups);
  ReadSetting("MAPI", app->m_dwMAPI);
  ReadSetting("Interface", app->m_dwInterface);
  // Ends the text even when a registry value fills all 260 bytes, so at most 259 characters count.
  helpFile[kPathSize - 1] = '\0';
  resourceDll[kPathSize - 1] = '\0';
  ReplaceAppString(app->m_pszHelpFilePath, helpFile);

  HINSTANCE resources = resourceDll[0] ? LoadLibraryA(resourceDll) : nullptr;
  // An empty setting or a failed load stops here, before the library handle is stored or MFC's
  // resource handle is switched.
  if (resources == nullptr) return FALSE;
  m_hResourceDll = resources;

  app->m_context.settings().lock_attempts = kLockAttempts;
  app->m_hImageList = ImageList_LoadBitmap(resources, MAKEINTRESOURCE(kEntryImagesBitmap), kEntryImageWidth,
                                           kEntryImageGrowth, RGB(255, 0, 255));
  m_hSavedResource = AfxGetResourceHandle();
  AfxSetResourceHandle(resources);
  Ctl3dRegister(resources);

  m_lpMAPISession = nullptr;
  m_lpAddrBook = nullptr;
  // Keys start at 1 because callers such as FindPersonByPhone read key 0 as a failed registration.
  m_wNextKey = 1;

  m_pCmdTarget = new CAddrCmdTarget(this);
  if (!m_pCmdTarget->CreateEx(0, "AfxFrameOrView", "AddrCmdTarget", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr)) {
    DebugOutputString(4, "Could not create cmdTarget\n");
    delete m_pCmdTarget;
    m_pCmdTarget = nullptr;
    return FALSE;
  }

  UpgradeAddressDatabase(qv::contactbook::TableDirectory("Address Database", "ADDRESS").c_str());
  return TRUE;
}

int CAddressBook::ExitInstance() {
  CONTACTBOOK_MANAGE_STATE();
  // The window goes before the registrations, since its message handlers look them up through this
  // object.
  if (m_pCmdTarget) {
    m_pCmdTarget->DestroyWindow();
    delete m_pCmdTarget;
    m_pCmdTarget = nullptr;
  }
  // Each registration leaves the map as it goes, so nothing is deleted twice.
  while (POSITION pos = m_mapRegistrations.GetStartPosition()) {
    WORD key = 0;
    void* object = nullptr;
    m_mapRegistrations.GetNextAssoc(pos, key, object);
    DebugOutputString(4, "undeleted ASSOC: wKey %d, pVoid %p\n", key, object);
    m_mapRegistrations.RemoveKey(key);
    delete static_cast<CRegisteredObject*>(object);
  }
  DropSpareTables();
  CDatabaseDLL* app = GetDatabaseApp();
  if (app->m_hImageList) {
    ImageList_Destroy(app->m_hImageList);
    app->m_hImageList = nullptr;
  }
  if (m_hResourceDll) {
    // MFC must stop using the library's handle before FreeLibrary, or later resource loads would
    // search an unloaded module.
    AfxSetResourceHandle(m_hSavedResource);
    m_hSavedResource = nullptr;
    Ctl3dUnregister(m_hResourceDll);
    FreeLibrary(m_hResourceDll);
    m_hResourceDll = nullptr;
  }
  return 0;
}

CAddrCmdTarget* CAddressBook::GetCmdHandler() { return m_pCmdTarget; }
