// The fax printer driver client, installation of the fax application and the registration
// record. Documents become faxes by printing them on the fax printer "Varnex Fax 2.0"; its driver
// tells a registered client window about each job, and the client hands the job's fax image and
// text files to the host's callback, to a trap block or to a waiting GenerateFaxImages.
#pragma once

#include "kernel/types.h"

#define FAXMSG_JOBSTART 0
#define FAXMSG_JOBEND 1
#define FAXMSG_JOBFILES 2
#define FAXMSG_SENDOPEN 4

// FaxImageFiles.dwFlags
#define FAXFILE_TEXT 1
#define FAXFILE_IMAGE 2

// Callback results.
#define FAXDRV_REFUSE_JOB 2   // to FAXMSG_JOBSTART
#define FAXDRV_ACCEPT_FILES 8 // to FAXMSG_SENDOPEN

// Messages the driver sends to the client window; the job number is in lParam.
#define FDM_JOBSTART (0x0400 + 200)  // WM_USER + 200
#define FDM_JOBEND (0x0400 + 201)  // WM_USER + 201
#define FDM_JOBFILES (0x0400 + 202)  // WM_USER + 202
#define FDM_ISTRAPPED (0x0400 + 203)  // WM_USER + 203

// GenerateFaxImages results.
#define FAXGEN_DONE 0
#define FAXGEN_NOT_READY 1      // not a registered client, or it already waits for a job
#define FAXGEN_NO_ASSOCIATION 2
#define FAXGEN_OUT_OF_MEMORY 3
#define FAXGEN_SHELL_16 4
#define FAXGEN_SHELL_FAILED 5
#define FAXGEN_TIMEOUT 7
#define FAXGEN_NO_DEFAULT 8     // the fax printer could not be made the default printer
#define FAXGEN_NO_DC 9

// InstallFaxApplication and UninstallFaxApplication results.
#define FAXINST_DONE 0
#define FAXINST_INSTALLED 1     // already installed, and not forced
#define FAXINST_NO_INSTALLER 2  // the installer library, or its entry point, is missing
#define FAXINST_NOT_INSTALLED 3
#define FAXINST_CANNOT_DELETE 4
#define FAXINST_FAILED 5        // an invalid id, the installer failed, or a registry write failed

// The longest client id: it must fit the window title, both event names and szId.
#define FAXCLIENT_MAX_ID 232

#pragma pack(push, 1)

typedef struct tagFaxDriverMessage {
  int nCode;
  DWORD dwUserData;  // the job's user value; what the callback leaves here stays with the job
  void* pData;       // FaxImageFiles* for FAXMSG_JOBFILES, FaxSendChoice* for FAXMSG_SENDOPEN
} FaxDriverMessage;
static_assert(sizeof(FaxDriverMessage) == (sizeof(void*) == 8 ? 16 : 12));

typedef struct tagFaxImageFiles {
  DWORD dwFlags;  // FAXFILE_TEXT, FAXFILE_IMAGE: the files wanted
  char szTitle[260];
  char szTextFile[260];
  char szImageFile[260];
} FaxImageFiles;
static_assert(sizeof(FaxImageFiles) == 784);

typedef struct tagFaxImageJob {
  DWORD dwTimeout;  // seconds the driver may take to start the job
  char szDocument[260];
  FaxImageFiles files;
} FaxImageJob;
static_assert(sizeof(FaxImageJob) == 1048);

typedef struct tagFaxImageTrap {
  DWORD bDone;  // 1 once the title and the paths were delivered
  FaxImageFiles files;
} FaxImageTrap;
static_assert(sizeof(FaxImageTrap) == 788);

typedef struct tagFaxSendChoice {
  DWORD dwFlags;  // 3 on entry; the callback may clear bits
  DWORD dwValue;  // the wParam of "SendFaxOpen"
} FaxSendChoice;
static_assert(sizeof(FaxSendChoice) == 8);

#pragma pack(pop)

typedef int(WINAPI* FaxDriverProc)(FaxDriverMessage* pMessage);

extern "C" {

// The client window of an installed id, or NULL (an id not installed, invalid or already
// registered anywhere, no callback). All client calls belong on the registering thread.
HWND RegisterFaxDriver(LPCSTR lpszId, FaxDriverProc pfnCallback);
// 1 when removed; 0 when not registered, while it has jobs, or while GenerateFaxImages waits on it.
int UnregisterFaxDriver(HWND hClient);
int TrapFaxImages(HWND hClient, FaxImageTrap* pTrap);
int UntrapFaxImages(HWND hClient);
int IsFaxDriverBusy(HWND hClient);
// Prints the document on the fax printer through the shell's "print" verb and waits, pumping
// the thread's messages, for the driver to start and end its job: FAXGEN_* results. The default
// printer is what it was before on every path.
int GenerateFaxImages(HWND hClient, FaxImageJob* pJob);

// Records the id with its program and directory under the fax product key, after the installer
// library (QVINST32.DLL in the default directory) has added the fax printer: FAXINST_* results.
int InstallFaxApplication(LPCSTR lpszId, LPCSTR lpszProgram, LPCSTR lpszDirectory, int nForce, int nUnused,
                          DWORD dwInstallerArgument);
// Removes the id; the last one removes the fax printer through the installer library.
int UninstallFaxApplication(LPCSTR lpszId);

// Writes the registration details and the text as one TAB-separated record into the
// registration data file, readable by its owner only. 1 when the whole record was written.
int WINAPI qvfaxutilCreateFaxRegistration(int nUnused1, int nUnused2, LPCSTR lpszText);

}  // extern "C"
