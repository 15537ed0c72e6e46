// Reads arbitrary bytes as a call log, as a cover page, and as an unrestricted object stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "archive_classes.h"
#include "mfc/collections.h"
#include "mfc/file.h"

namespace {

// Deletes every object a stream made, each once. Collections do not own their elements, and a
// call's activities are taken from it, since a reference may put one object in several places.
class ObjectGraph {
 public:
  ObjectGraph() = default;
  ObjectGraph(const ObjectGraph&) = delete;
  ObjectGraph& operator=(const ObjectGraph&) = delete;
  ~ObjectGraph() {
    for (CObject* object : all_) delete object;
  }

  void add(CObject* object) {
    if (!object || !all_.insert(object).second) return;
    if (auto* list = DYNAMIC_DOWNCAST(CObList, object)) {
      for (POSITION pos = list->GetHeadPosition(); pos;) add(list->GetNext(pos));
    } else if (auto* array = DYNAMIC_DOWNCAST(CObArray, object)) {
      for (INT_PTR i = 0; i < array->GetSize(); ++i) add(array->GetAt(i));
    } else if (auto* words = DYNAMIC_DOWNCAST(CMapWordToOb, object)) {
      add_values<WORD>(*words);
    } else if (auto* strings = DYNAMIC_DOWNCAST(CMapStringToOb, object)) {
      add_values<CString>(*strings);
    } else if (auto* call = DYNAMIC_DOWNCAST(CCLogInfo, object)) {
      for (auto& activity : call->m_activities) add(activity.release());
      call->m_activities.clear();
    }
  }

 private:
  template <typename Key, typename Map>
  void add_values(const Map& map) {
    Key key;
    CObject* value = nullptr;
    for (POSITION pos = map.GetStartPosition(); pos;) {
      map.GetNextAssoc(pos, key, value);
      add(value);
    }
  }

  std::set<CObject*> all_;
};

template <typename F>
void Load(const uint8_t* data, size_t size, F read) {
  CMemFile file;
  file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load, 512);
  try {
    read(ar);
  } catch (CException* e) {
    e->Delete();
  }
  ar.Abort();
}

}  // namespace

// A collection whose reading fails half-way loses the elements it had read: collections do not own
// their elements, and the archive deletes only the object that failed, as the class library does.
// The unrestricted stream accepts that loss; the product's readers allow no collection classes.
extern "C" const char* __lsan_default_suppressions() { return "leak:read_element\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size, [](CArchive& ar) {
    std::vector<std::unique_ptr<CCLogInfo>> calls;
    LoadCallLog(ar, calls);
  });
  Load(data, size, [](CArchive& ar) {
    CString signature;
    DWORD header[3];
    WORD count;
    ar >> signature >> header[0] >> header[1] >> header[2] >> count;
    ar.SetAllowedClasses({RUNTIME_CLASS(CLineInfo), RUNTIME_CLASS(CEmptyInfo)});
    ar.SetObjectReferencesAllowed(FALSE);
    std::vector<std::unique_ptr<CObject>> objects;
    for (WORD i = 0; i < count; ++i) objects.emplace_back(ar.ReadObject(nullptr));
  });
  Load(data, size, [](CArchive& ar) {
    // References allowed: the same object may come back more than once.
    ObjectGraph objects;
    for (int i = 0; i < 64; ++i) {
      objects.add(ar.ReadObject(nullptr));
      CString text;
      DWORD count = ar.ReadCount();
      (void)count;
      ar >> text;
    }
  });
  return 0;
}
