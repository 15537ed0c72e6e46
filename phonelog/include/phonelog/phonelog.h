// The call log library: the host's call and activity records, the persistent objects and lists
// that hold them, the CCallLog service that keeps them in "CALL.LOG" and tells callbacks of every
// change, and the columns through which every view of the calls reads them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "mfc/collections.h"
#include "mfc/fixed_alloc.h"
#include "mfc/object.h"
#include "mfc/string.h"

class CArchive;
class CMainFrame;  // the log window
namespace qv::phonelog {
class LogEncoder;  // writes "CALL.LOG"
class LogDecoder;  // reads it
class CallWatch;   // tells code that ran a modal loop whether a call was deleted meanwhile
struct LogSync;    // what the file held when the log last read or wrote it
}
namespace qv::kernel {
class WholeFileLock;
}
class CCLogInfo;

// Reasons a CallLogSinkProc is called with.
#define CLOG_NOTIFY_DELETED 1  // before the call object is deleted
#define CLOG_NOTIFY_UPDATED 2
#define CLOG_NOTIFY_ADDED 4
#define CLOG_NOTIFY_CLEARED 8  // no call object

// Both records are stored in "CALL.LOG" exactly as laid out here (little-endian, no gaps). The
// texts are ANSI; the log reads each within its width, so a text that fills its field is shown
// whole and nothing past the field is read.
#pragma pack(push, 1)
struct tagCLOGINFO {
  LONG CallTime;      // seconds since 1970-01-01 UTC; negative: shown as an empty text
  DWORD Reserved1;
  LONG Duration;      // seconds; negative: shown as an empty text
  DWORD Direction;    // 0: placed by the product
  DWORD Result;
  DWORD Reserved2;
  DWORD Activities;   // mask of tagCLOGACTIVITYINFO::Kind bits
  char TextA[37];
  char TextB[138];
  char TextC[50];
  DWORD LineId;
  char LineName[50];
  DWORD Reserved3;
  LONG CallId;        // assigned by the log; 0 or negative: not in the log yet
};

struct tagCLOGACTIVITYINFO {
  DWORD Kind;         // 1, 2, 4, 8, 16 or 32
  LONG StartTime;
  LONG EndTime;
  LONG Duration;
  DWORD Status;       // 1 marks the activity
  LONG ActivityId;    // assigned by the log within its call
};
#pragma pack(pop)

static_assert(sizeof(tagCLOGINFO) == 315);
static_assert(sizeof(tagCLOGACTIVITYINFO) == 24);

// A change callback; its result is ignored. The call object is valid only during the call.
typedef int(WINAPI* CallLogSinkProc)(CCLogInfo* pCall, DWORD dwReason, void* pContext);

// One activity of a call.
class AFX_EXT_CLASS CCLogActivityInfo : public CObject {
  DECLARE_SERIAL(CCLogActivityInfo)
  DECLARE_FIXED_ALLOC(CCLogActivityInfo)
 public:
  CCLogActivityInfo();
  ~CCLogActivityInfo() override;

  CCLogActivityInfo& operator=(const tagCLOGACTIVITYINFO& info);
  // Compares the identifiers only.
  BOOL operator==(const tagCLOGACTIVITYINFO& info) const;

  LONG GetID() const { return m_ActivityInfo.ActivityId; }
  void SetID(LONG id) { m_ActivityInfo.ActivityId = id; }
  tagCLOGACTIVITYINFO* GetActivityInfo() { return &m_ActivityInfo; }

  // A hook for derived classes; 0.
  virtual int Dial(HWND hWnd);
  void Serialize(CArchive& ar) override;

 protected:
  tagCLOGACTIVITYINFO m_ActivityInfo;
};

// The activities of one call, in the order they were added; owns them.
class AFX_EXT_CLASS CCLogActivityObList : public CObList {
  DECLARE_SERIAL(CCLogActivityObList)
 public:
  CCLogActivityObList();
  ~CCLogActivityObList() override;
  // Deletes every activity; 1.
  BOOL Clear();
  void Serialize(CArchive& ar) override;
};

// One call: the host's record, its activities and its comments.
class AFX_EXT_CLASS CCLogInfo : public CObject {
  DECLARE_SERIAL(CCLogInfo)
  DECLARE_FIXED_ALLOC(CCLogInfo)
 public:
  CCLogInfo();
  ~CCLogInfo() override;

  // Copies the whole record in, identifier included; comments and activities stay.
  CCLogInfo& operator=(const tagCLOGINFO& info);
  // Compares the identifiers only.
  BOOL operator==(const tagCLOGINFO& info) const;

  LONG GetID() const { return m_CallInfo.CallId; }
  void SetID(LONG id) { m_CallInfo.CallId = id; }
  tagCLOGINFO* GetInfo() { return &m_CallInfo; }
  DWORD GetLineID() const { return m_CallInfo.LineId; }
  DWORD HasActivity(DWORD mask) const { return m_CallInfo.Activities & mask; }
  int GetNumbActivities() const { return m_ActivityList.GetCount(); }
  CObList& GetActivityList() { return m_ActivityList; }
  BOOL SentByQuorvane() const { return m_CallInfo.Direction == 0; }
  // The comments on one line: every CR LF pair becomes one blank. Rebuilt on every call; the
  // pointer stays valid until the next call or until the comments change.
  CString* GetComments();

  // A hook for derived classes; 0.
  virtual int Dial(HWND hWnd);
  // Shows the call in its modal property sheet; OK keeps the edited comments (nothing is saved
  // here). The sheet's result: IDOK, IDCANCEL, or -1 when its templates are missing.
  virtual int Properties(HWND hWndParent);
  void Serialize(CArchive& ar) override;

 protected:
  tagCLOGINFO m_CallInfo;
  CCLogActivityObList m_ActivityList;
  CString m_strComments;
  CString m_strOneLineComments;

 private:
  friend class qv::phonelog::LogEncoder;
  friend class qv::phonelog::LogDecoder;
  friend class qv::phonelog::CallWatch;
  // For the decoder, which writes every byte of the record itself.
  struct RecordUnset {};
  explicit CCLogInfo(RecordUnset) {}
  // The innermost watch of this call; the destructor marks each of them.
  qv::phonelog::CallWatch* m_pWatch = nullptr;
};

// The calls of the log, oldest first; owns them.
class AFX_EXT_CLASS CCLogObList : public CObList {
  DECLARE_SERIAL(CCLogObList)
 public:
  CCLogObList();
  ~CCLogObList() override;
  // Deletes every call and its activities; 1.
  BOOL Clear();
  void Serialize(CArchive& ar) override;
};

// One column of every view of the calls (CCallLog::GetColumnList): which field of the record it
// shows, its title and sort direction, and how a call becomes a text and an image. The log makes
// the eleven columns; a view only reads them.
class CCLogColumn : public CObject {
 public:
  ~CCLogColumn() override;

  // The display text of a call; pComments is its one-line comments (CCLogInfo::GetComments).
  virtual CString GetText(tagCLOGINFO* pInfo, CString* pComments) = 0;
  // The same text, valid until the next call on this column.
  virtual LPCTSTR GetTextPtr(tagCLOGINFO* pInfo, CString* pComments) = 0;
  // An index into the list's small images, -1 for none; NULL asks for the header's image.
  virtual int GetImage(CCLogInfo* pCall);

  LONG GetOffset() const { return m_nOffset; }
  const CString& GetTitle() const { return m_strTitle; }
  BOOL IsAscending() const { return m_bAscending; }
  void SetAscending(BOOL bAscending) { m_bAscending = bAscending ? TRUE : FALSE; }

 protected:
  // The title is string nTitleId of the resource library (none when 0).
  CCLogColumn(LONG nOffset, UINT nTitleId);

  LONG m_nOffset;  // of the shown field inside tagCLOGINFO
  CString m_strTitle;
  BOOL m_bAscending = TRUE;
};

// The call log service. One per host: it loads "CALL.LOG" from the data directory when made,
// rewrites it after every change and when destroyed, and tells the registered callbacks (in
// registration order, before the file is written) of every change.
//
// The file keeps its counts in 16 bits: an Update that would take the calls, or one call's
// activities, past 65,535, or the file past what its 16-bit class tags can name, is refused with 0
// and changes nothing. A file that exists but could not be read whole is copied aside (as
// "CALL.LOG.unread-<n>", never over an earlier copy) before it is first replaced, and the host is
// told through OutputDebugString ("phonelog: <file> could not be read whole (<why>; <n> calls
// read): kept as <copy>; the log goes on with the calls read"); the file itself is only ever replaced whole, so a save
// that fails leaves the previous file as it was.
//
// Hosts on one data directory share the file: a save takes in what other hosts saved since this
// log last read or wrote it. A log of a host's own class that finds the file saved since in a form
// other than the log's (its class's Serialize stores more) cannot take it in: the save writes
// nothing and answers 0, with GetLastError ERROR_SHARING_VIOLATION, and the host is told
// ("phonelog: <file> is in use by another program, ...: the log is not saved").
class AFX_EXT_CLASS CCallLog : public CObject {
 public:
  // productKey completes the registry root "SOFTWARE\Varnex Corporation\<productKey>";
  // dataDirectory ends in a backslash (the file is dataDirectory + "CALL.LOG").
  CCallLog(CString productKey, CString dataDirectory);
  ~CCallLog() override;

  // Opens the log window, or brings the open one forward; 1, or 0 when it cannot be created.
  // The argument is not used.
  virtual int View(HWND hWnd);
  // Closes the open log window (WM_CLOSE, sent).
  void Close();
  // Repaints the header of the open window's list; the argument is not used.
  void WinIniChanged(const char* section);
  // A hook for hosts that derive from the log; 0.
  virtual int Dial(tagCLOGINFO* pCall);
  // Writes every call into a delimited text file the user names; 1 when written or cancelled,
  // 0 when the file could not be written (the file that was there before stays).
  int Export(HWND hWndParent);

  // Adds the call (CallId 0, negative or unknown) or overwrites the one with its CallId, with one
  // activity (NULL for none); writes the identifiers back into both records; notifies; saves.
  // The result is the save's (1 or 0), or 0 for a refused update.
  BOOL Update(tagCLOGINFO* pCall, tagCLOGACTIVITYINFO* pActivity);
  // Adds or overwrites one activity of a call and writes its identifier back; neither notifies
  // nor saves.
  void UpdateActivity(CCLogInfo* pCall, LONG callId, tagCLOGACTIVITYINFO* pActivity);
  // Removes the call with the record's CallId; notifies; saves (also when none matched).
  BOOL Delete(tagCLOGINFO* pCall);
  // Deletes every call; notifies; saves.
  BOOL Clear();

  // callback is a CallLogSinkProc. 0 (nothing registered) when it is NULL.
  BOOL Register(void* callback, void* context);
  // Removes the first registration of callback; 0 when there is none. A callback may
  // unregister itself while it is being called.
  BOOL UnRegister(void* callback);

  CObList& GetCallList() { return m_CallList; }
  CObList& GetColumnList() { return m_ColumnList; }
  int GetNumbItems() const { return m_CallList.GetCount(); }
  int GetNumbDataElements() const { return m_ColumnList.GetCount(); }
  LPCTSTR GetHelpFile() const { return m_strHelpFile; }

  // Values under "SOFTWARE\Varnex Corporation\<product key><subkey>" of root (HKEY_LOCAL_MACHINE
  // or HKEY_CURRENT_USER); the key is made when missing. 1 on success.
  // A text of at most 199 characters of type REG_SZ.
  BOOL GetRegText(HKEY root, CString subkey, CString value, CString& text);
  BOOL SetRegText(HKEY root, CString subkey, CString value, CString text);
  // A REG_BINARY value of at most size bytes; a shorter one fills only its own bytes.
  BOOL GetRegBinary(HKEY root, CString subkey, CString value, unsigned char* buffer, DWORD size);
  BOOL SetRegBinary(HKEY root, CString subkey, CString value, unsigned char* buffer, DWORD size);

 protected:
  // For derived classes: empty lists, no settings, no columns, no file read.
  CCallLog();

  void NotifySinks(CCLogInfo* pCall, DWORD dwReason);
  void Serialize(CArchive& ar) override;
  BOOL Save();
  BOOL Load();

  CObList m_ColumnList;
  CCLogObList m_CallList;
  CPtrList m_CallbackList;
  CPtrList m_ContextList;
  CString m_strProductKey;
  CString m_strDataDirectory;
  CString m_strHelpFile;
  HINSTANCE m_hResourceDll = nullptr;
  CString m_strLogFile;
  CMainFrame* m_pMainFrame = nullptr;

 private:
  friend class CMainFrame;  // forgets itself when its window is destroyed
  // The file on disk could not be read whole: copy it aside before replacing it.
  BOOL m_bKeepOldFile = FALSE;
  // Why, for the note that tells the host of the copy.
  CString m_strUnreadReason;
  // What the file held when this log last read or wrote it: a save merges what other hosts
  // wrote since (log_file.cpp).
  std::unique_ptr<qv::phonelog::LogSync> m_pSync;
  // The log was ever of a host's own class, which may store more than the log's form.
  BOOL m_bOwnClass = FALSE;
  // Under the file's lock: the calls another host wrote since this log last read or wrote the
  // file are taken in, and those it removed go; the calls taken in and those removed are told to
  // the callbacks after the lock is released. False when a log of a host's own class finds the
  // file written since in a form it cannot take in: nothing changed, and the log is not saved.
  bool MergeForeignCalls(const std::filesystem::path& native, bool ownClass, std::vector<CCLogInfo*>& added,
                         std::vector<CCLogInfo*>& dropped);
  // Encodes and writes the log under the lock; 1 when the file was replaced.
  BOOL WriteLocked(const qv::kernel::WholeFileLock& lock, const std::filesystem::path& native, bool plain);
  // The file as this log just read or wrote it.
  void NoteFileSynced(const std::filesystem::path& native, std::string bytes, BOOL bWhole);
};
