// The call and activity objects and their owning lists. Their persistent form is in log_file.cpp.
#include <cstring>

#include "call_watch.h"
#include "log_file.h"
#include "mfc/archive.h"
#include "mfc/fixed_alloc.h"
#include "phonelog/phonelog.h"

IMPLEMENT_SERIAL(CCLogActivityInfo, CObject, 1)
IMPLEMENT_SERIAL(CCLogActivityObList, CObList, 1)
IMPLEMENT_SERIAL(CCLogInfo, CObject, 1)
IMPLEMENT_SERIAL(CCLogObList, CObList, 1)
// A log of many calls is made and freed as a whole: its records come from fixed-size blocks.
IMPLEMENT_FIXED_ALLOC(CCLogActivityInfo)
IMPLEMENT_FIXED_ALLOC(CCLogInfo)

CCLogActivityInfo::CCLogActivityInfo() { std::memset(&m_ActivityInfo, 0, sizeof m_ActivityInfo); }

CCLogActivityInfo::~CCLogActivityInfo() = default;

CCLogActivityInfo& CCLogActivityInfo::operator=(const tagCLOGACTIVITYINFO& info) {
  std::memcpy(&m_ActivityInfo, &info, sizeof m_ActivityInfo);
  return *this;
}

BOOL CCLogActivityInfo::operator==(const tagCLOGACTIVITYINFO& info) const {
  return m_ActivityInfo.ActivityId == info.ActivityId;
}

int CCLogActivityInfo::Dial(HWND) { return 0; }

namespace {

// Deletes every element of a list that owns its objects.
void DeleteAll(CObList& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) delete list.GetNext(pos);
  list.RemoveAll();
}

}  // namespace

CCLogActivityObList::CCLogActivityObList() : CObList(10) {}

CCLogActivityObList::~CCLogActivityObList() { Clear(); }

BOOL CCLogActivityObList::Clear() {
  DeleteAll(*this);
  return 1;
}

CCLogInfo::CCLogInfo() { qv::phonelog::zero_record_bytes<sizeof m_CallInfo>(&m_CallInfo); }

CCLogInfo::~CCLogInfo() {
  qv::phonelog::CallWatch::CallDeleted(m_pWatch);
  m_ActivityList.Clear();
}

CCLogInfo& CCLogInfo::operator=(const tagCLOGINFO& info) {
  std::memcpy(&m_CallInfo, &info, sizeof m_CallInfo);
  return *this;
}

BOOL CCLogInfo::operator==(const tagCLOGINFO& info) const { return m_CallInfo.CallId == info.CallId; }

CString* CCLogInfo::GetComments() {
  m_strOneLineComments.Empty();
  if (m_strComments.IsEmpty()) return &m_strComments;
  // Each pair is found from where the last one ended, so a long text is walked once.
  int start = 0;
  for (int at = m_strComments.Find("\r\n", 0); at >= 0; at = m_strComments.Find("\r\n", start)) {
    m_strOneLineComments += m_strComments.Mid(start, at - start);
    m_strOneLineComments += ' ';
    start = at + 2;
  }
  m_strOneLineComments += m_strComments.Mid(start);
  return &m_strOneLineComments;
}

int CCLogInfo::Dial(HWND) { return 0; }


CCLogObList::CCLogObList() : CObList(10) {}

CCLogObList::~CCLogObList() { Clear(); }

BOOL CCLogObList::Clear() {
  DeleteAll(*this);
  return 1;
}
