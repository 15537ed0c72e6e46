// Persistent classes shaped like the call log's and the cover page's, for the archive tests and
// the archive fuzz target. Each counts its live instances so tests can show nothing leaks.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "mfc/archive.h"
#include "mfc/object.h"
#include "mfc/string.h"

// Live objects of every class below.
extern int g_liveArchiveObjects;

class CCountedObject : public CObject {
 public:
  CCountedObject() { ++g_liveArchiveObjects; }
  ~CCountedObject() override { --g_liveArchiveObjects; }
};

// Version WORD 1, then the 24 record bytes.
class CCLogActivityInfo : public CCountedObject {
  DECLARE_SERIAL(CCLogActivityInfo)
 public:
  void Serialize(CArchive& ar) override;
  std::array<BYTE, 24> m_record{};
};

// Version WORD 1, the 315 record bytes, the comments, then the activity list:
// version WORD 1, WORD count, the activity objects.
class CCLogInfo : public CCountedObject {
  DECLARE_SERIAL(CCLogInfo)
 public:
  void Serialize(CArchive& ar) override;
  std::array<BYTE, 315> m_record{};
  CString m_strComments;
  std::vector<std::unique_ptr<CCLogActivityInfo>> m_activities;
};

// Cover-page line: DWORD kind, double pen width, DWORD style, two POINTs, a RECT, DWORD colour.
class CLineInfo : public CCountedObject {
  DECLARE_SERIAL(CLineInfo)
 public:
  void Serialize(CArchive& ar) override;
  DWORD m_nKind = 0;
  double m_dPenWidth = 0;
  DWORD m_nPenStyle = 0;
  LONG m_coords[8] = {};  // start x, y; end x, y; bounds left, top, right, bottom
  DWORD m_crColor = 0;
};

// Stores nothing (as a cover-page block does).
class CEmptyInfo : public CCountedObject {
  DECLARE_SERIAL(CEmptyInfo)
};

// Reads every schema of itself; remembers which one it read.
class CVersionedInfo : public CCountedObject {
  DECLARE_SERIAL(CVersionedInfo)
 public:
  void Serialize(CArchive& ar) override;
  UINT m_nLoadedSchema = 0;
};

// Writes the call log stream: log version, list version, WORD count, the calls.
void StoreCallLog(CArchive& ar, const std::vector<CCLogInfo*>& calls);
// Reads it back as the call log does: only the log's classes, no references; the calls read
// before a failure stay in `calls`.
void LoadCallLog(CArchive& ar, std::vector<std::unique_ptr<CCLogInfo>>& calls);
