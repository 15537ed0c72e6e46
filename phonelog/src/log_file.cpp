// "CALL.LOG": the persistent form of the log, its calls and their activities, and how the file
// is read and replaced.
//
// The file is a class-library archive (16-bit tag form), all numbers little-endian:
//   WORD 1 (log version), WORD 1 (call list version), WORD n (calls), then n call objects.
//   A call object: its tag, WORD 1, the 315 record bytes, the comments as an archive string,
//     WORD 1 (activity list version), WORD m (activities), then m activity objects.
//   An activity object: its tag, WORD 1, the 24 record bytes.
//   Tags: the first object of a class is preceded by FFFF, WORD schema (1), WORD name length
//     and the name ("CCLogInfo", "CCLogActivityInfo"); a later one by 0x8000 | the class's index.
//     Classes and objects share one index from 1, so "CCLogInfo" is always 1 (later calls begin
//     01 80) and "CCLogActivityInfo" takes the index the counter has at the first activity.
//   Comments: a length below 255 as one byte; else FF and a WORD below FFFE; else FF FF FF and a
//     DWORD; then the bytes, no terminator.
// Example: an empty log is 01 00 01 00 00 00.
//
// Reading accepts only that structure: a call where a call belongs and an activity where an
// activity belongs, new-class and class tags only (no NULL or back references), every length
// checked against the bytes left. Identifiers are renumbered 1..n by position as they are read.
// A file exactly in the form Save writes is read in one pass (LogDecoder); any other goes through
// an archive, which decides what it holds.
//
// Saving replaces the file atomically under the writers' lock of its directory (kernel/whole_file.h).
#include "log_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/whole_file.h"
#include "mfc/archive.h"
#include "mfc/file.h"

namespace {

constexpr WORD kVersion = 1;
constexpr DWORD kMaxCount = 0xFFFF;
// The largest index a 16-bit class tag can name (0x7FFF escapes to the 32-bit form).
constexpr DWORD kMaxShortTagIndex = 0x7FFE;
// The least an activity takes in the file: its class tag, version and record.
constexpr ULONGLONG kActivityBytesAtLeast = 2 + 2 + sizeof(tagCLOGACTIVITYINFO);
constexpr char kKeptSuffix[] = ".unread-";
constexpr int kMaxKeptCopies = 999;

// Where the 32-bit numbers of a record lie; everything else is text, stored as it is.
constexpr size_t kCallNumbers[] = {
    offsetof(tagCLOGINFO, CallTime),   offsetof(tagCLOGINFO, Reserved1), offsetof(tagCLOGINFO, Duration),
    offsetof(tagCLOGINFO, Direction),  offsetof(tagCLOGINFO, Result),    offsetof(tagCLOGINFO, Reserved2),
    offsetof(tagCLOGINFO, Activities), offsetof(tagCLOGINFO, LineId),    offsetof(tagCLOGINFO, Reserved3),
    offsetof(tagCLOGINFO, CallId)};
constexpr size_t kActivityNumbers[] = {
    offsetof(tagCLOGACTIVITYINFO, Kind),     offsetof(tagCLOGACTIVITYINFO, StartTime),
    offsetof(tagCLOGACTIVITYINFO, EndTime),  offsetof(tagCLOGACTIVITYINFO, Duration),
    offsetof(tagCLOGACTIVITYINFO, Status),   offsetof(tagCLOGACTIVITYINFO, ActivityId)};

// The record's bytes in the file's order: its texts as they are, its numbers little-endian.
template <class Record, size_t N>
void RecordToBytes(const Record& record, const size_t (&numbers)[N], BYTE (&out)[sizeof(Record)]) {
  static_assert(sizeof(Record) >= 16);
  qv::phonelog::copy_record_bytes<sizeof(Record)>(out, &record);
  if constexpr (std::endian::native != std::endian::little) {  // else the file's layout is the record's
    for (size_t at : numbers) {
      uint32_t v;
      std::memcpy(&v, out + at, 4);
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
  }
}

template <class Record, size_t N>
void RecordFromBytes(const BYTE (&in)[sizeof(Record)], const size_t (&numbers)[N], Record& record) {
  static_assert(sizeof(Record) >= 16);
  if constexpr (std::endian::native == std::endian::little) {
    qv::phonelog::copy_record_bytes<sizeof(Record)>(&record, in);
    return;
  }
  BYTE bytes[sizeof(Record)];
  std::memcpy(bytes, in, sizeof(Record));
  for (size_t at : numbers) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[at + i];
    std::memcpy(bytes + at, &v, 4);
  }
  std::memcpy(&record, bytes, sizeof(Record));
}

template <class Record, size_t N>
void SerializeRecord(CArchive& ar, Record& record, const size_t (&numbers)[N]) {
  BYTE bytes[sizeof(Record)];
  if (ar.IsStoring()) {
    RecordToBytes(record, numbers, bytes);
    ar.Write(bytes, sizeof bytes);
    return;
  }
  if (ar.Read(bytes, sizeof bytes) != sizeof bytes)
    AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  RecordFromBytes(bytes, numbers, record);
}

void SerializeVersion(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVersion;
    return;
  }
  WORD version;
  ar >> version;
  if (version != kVersion) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
}

// Writes the list's count and objects, or reads them, appending each and numbering it by its
// position. A count is a WORD, so no count can make the reader allocate more than one object
// ahead of the bytes that back it.
template <class Element>
void SerializeOwnedList(CArchive& ar, CObList& list, const CRuntimeClass* pElementClass) {
  SerializeVersion(ar);
  if (ar.IsStoring()) {
    ar << static_cast<WORD>(list.GetCount());
    for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
    return;
  }
  WORD count;
  ar >> count;
  if constexpr (std::is_same_v<Element, CCLogActivityInfo>) ar.EnsureAvailable(count * kActivityBytesAtLeast);
  for (LONG id = 1; id <= count; ++id) {
    std::unique_ptr<CObject> object(ar.ReadObject(pElementClass));
    if (!object) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    list.AddTail(object.get());
    static_cast<Element*>(object.release())->SetID(id);
  }
}

// The stream is made in memory and written in one piece: the archive's buffer flushes would
// otherwise put every 512 bytes on disk by themselves. The memory grows in steps of about the
// whole log, so it is rarely moved.
BOOL StoreLog(CObject& log, size_t estimate, std::string& out) {
  try {
    CMemFile memory(static_cast<UINT>(std::clamp<size_t>(estimate, 64 * 1024, 256u << 20)));
    CArchive ar(&memory, CArchive::store | CArchive::bNoFlushOnDelete, 64 * 1024);
    log.Serialize(ar);
    ar.Close();
    const DWORD length = memory.GetLength();
    std::unique_ptr<BYTE, decltype(&std::free)> bytes(memory.Detach(), &std::free);
    out.assign(reinterpret_cast<const char*>(bytes.get()), length);
    return TRUE;
  } catch (CException* e) {
    e->Delete();
  } catch (const std::exception&) {
  }
  return FALSE;
}

void PutWord(std::string& out, unsigned v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  out.append(bytes, 2);
}

BOOL KeepCopy(const CString& path, CString& copy) {
  for (int n = 1; n <= kMaxKeptCopies; ++n) {
    copy.Format("%s%s%d", static_cast<LPCTSTR>(path), kKeptSuffix, n);
    if (CopyFile(path, copy, TRUE)) return TRUE;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  return FALSE;
}

}  // namespace

void CCLogActivityInfo::Serialize(CArchive& ar) {
  SerializeVersion(ar);
  SerializeRecord(ar, m_ActivityInfo, kActivityNumbers);
}

void CCLogActivityObList::Serialize(CArchive& ar) { SerializeOwnedList<CCLogActivityInfo>(ar, *this, RUNTIME_CLASS(CCLogActivityInfo)); }

void CCLogInfo::Serialize(CArchive& ar) {
  SerializeVersion(ar);
  SerializeRecord(ar, m_CallInfo, kCallNumbers);
  if (ar.IsStoring()) {
    ar << m_strComments;
  } else {
    ar >> m_strComments;
  }
  m_ActivityList.Serialize(ar);
}

void CCLogObList::Serialize(CArchive& ar) { SerializeOwnedList<CCLogInfo>(ar, *this, RUNTIME_CLASS(CCLogInfo)); }

void CCallLog::Serialize(CArchive& ar) {
  SerializeVersion(ar);
  m_CallList.Serialize(ar);
}

namespace qv::phonelog {

// The log's file form written directly: byte for byte what CCallLog::Serialize writes into a new
// archive (the layout above), without the archive's bookkeeping of every object it wrote, and
// checking the file's limits as fits_log_file does. It takes the log's own classes only, since a
// class derived from them may serialize more.
class LogEncoder {
 public:
  enum class Result { encoded, too_large, other_classes };

  explicit LogEncoder(std::string& out) : out_(out) {}

  // A call as its host wrote it, less the identifiers that every load renumbers: its record, its
  // comments and its activities' records. The files of two hosts hold one call alike.
  static void call_key(CCLogInfo& call, std::string& out) {
    out.clear();
    tagCLOGINFO record = call.m_CallInfo;
    record.CallId = 0;
    out.append(reinterpret_cast<const char*>(&record), sizeof record);
    const DWORD length = static_cast<DWORD>(call.m_strComments.GetLength());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(static_cast<LPCTSTR>(call.m_strComments), length);
    for (POSITION at = call.m_ActivityList.GetHeadPosition(); at;) {
      tagCLOGACTIVITYINFO activity = *static_cast<CCLogActivityInfo*>(call.m_ActivityList.GetNext(at))->GetActivityInfo();
      activity.ActivityId = 0;
      out.append(reinterpret_cast<const char*>(&activity), sizeof activity);
    }
  }

  // places, when given, gets each call and its identifier in file order.
  Result encode(CCLogObList& calls, std::vector<LogSync::Place>* places = nullptr) {
    if (static_cast<DWORD>(calls.GetCount()) > kMaxCount) return Result::too_large;
    if (places) {
      places->clear();
      places->reserve(static_cast<size_t>(calls.GetCount()));
    }
    PutWord(out_, kVersion);  // the log
    PutWord(out_, kVersion);  // its call list
    PutWord(out_, static_cast<WORD>(calls.GetCount()));
    for (POSITION pos = calls.GetHeadPosition(); pos;) {
      CObject* object = calls.GetNext(pos);
      if (!object || object->GetRuntimeClass() != RUNTIME_CLASS(CCLogInfo)) return Result::other_classes;
      auto* call = static_cast<CCLogInfo*>(object);
      if (places) places->push_back({call, call->m_CallInfo.CallId});
      Piece piece;
      Tag(piece, RUNTIME_CLASS(CCLogInfo), call_class_);
      piece.Word(kVersion);
      PutRecord(piece, call->m_CallInfo, kCallNumbers);
      const DWORD length = static_cast<DWORD>(call->m_strComments.GetLength());
      TextLength(piece, length);
      Flush(piece);
      out_.append(static_cast<LPCTSTR>(call->m_strComments), length);
      CObList& activities = call->m_ActivityList;
      if (static_cast<DWORD>(activities.GetCount()) > kMaxCount) return Result::too_large;
      piece.Word(kVersion);
      piece.Word(static_cast<WORD>(activities.GetCount()));
      for (POSITION at = activities.GetHeadPosition(); at;) {
        CObject* item = activities.GetNext(at);
        if (!item || item->GetRuntimeClass() != RUNTIME_CLASS(CCLogActivityInfo)) return Result::other_classes;
        Tag(piece, RUNTIME_CLASS(CCLogActivityInfo), activity_class_);
        if (activity_class_ > kMaxShortTagIndex) return Result::too_large;
        piece.Word(kVersion);
        PutRecord(piece, *static_cast<CCLogActivityInfo*>(item)->GetActivityInfo(), kActivityNumbers);
        Flush(piece);
      }
      Flush(piece);
    }
    return Result::encoded;
  }

 private:
  // The bytes of one object, gathered so that they go to the output in one append: a tag, a
  // version, a record and a text's length at most.
  struct Piece {
    BYTE bytes[64 + sizeof(tagCLOGINFO)];
    size_t n = 0;
    void Word(unsigned v) {
      bytes[n++] = static_cast<BYTE>(v & 0xFF);
      bytes[n++] = static_cast<BYTE>((v >> 8) & 0xFF);
    }
    void Put(const void* p, size_t size) {
      std::memcpy(bytes + n, p, size);
      n += size;
    }
  };

  void Flush(Piece& piece) {
    out_.append(reinterpret_cast<const char*>(piece.bytes), piece.n);
    piece.n = 0;
  }

  // An object's tag: its class's new-class record the first time, else the class's index. The
  // class, then the object, take the next index.
  void Tag(Piece& piece, const CRuntimeClass* cls, DWORD& class_index) {
    if (!class_index) {
      const size_t n = std::strlen(cls->m_lpszClassName);
      piece.Word(0xFFFF);
      piece.Word(cls->m_wSchema);
      piece.Word(static_cast<WORD>(n));
      piece.Put(cls->m_lpszClassName, n);
      class_index = next_index_++;
    } else {
      piece.Word(0x8000 | class_index);  // within kMaxShortTagIndex, as checked
    }
    ++next_index_;
  }

  template <class Record, size_t N>
  void PutRecord(Piece& piece, const Record& record, const size_t (&numbers)[N]) {
    RecordToBytes(record, numbers, *reinterpret_cast<BYTE(*)[sizeof(Record)]>(piece.bytes + piece.n));
    piece.n += sizeof(Record);
  }

  void TextLength(Piece& piece, DWORD n) {
    if (n < 0xFF) {
      piece.bytes[piece.n++] = static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
      piece.bytes[piece.n++] = 0xFF;
      piece.Word(n);
    } else {
      piece.bytes[piece.n++] = 0xFF;
      piece.Word(0xFFFF);
      piece.Word(n & 0xFFFF);
      piece.Word(n >> 16);
    }
  }

  std::string& out_;
  DWORD next_index_ = 1;  // classes and objects share one index from 1
  DWORD call_class_ = 0, activity_class_ = 0;  // 0 until the class's record is written
};

// The log's file form read in one pass, as LogEncoder writes it: a call where a call belongs, an
// activity where an activity belongs, each class named once and then by its index, every length
// in its shortest form. The file is read in large pieces into one buffer and each object is taken
// from there, with no call into the file per object. Anything else, even what the archive would
// take, makes it give up and leave the calls as they were, so that the archive reads the file
// and decides.
class LogDecoder {
 public:
  explicit LogDecoder(CFile& file) : file_(file) {}

  // Appends the calls, numbered by position; false (and nothing appended) when the file is not
  // in that form. *whole tells whether nothing followed the log.
  bool decode(CCLogObList& calls, BOOL* whole) {
    const int before = calls.GetCount();
    try {
      if (decode_calls(calls)) {
        *whole = Ended();
        return true;
      }
    } catch (const std::bad_alloc&) {
    } catch (CException* e) {
      e->Delete();
    }
    while (calls.GetCount() > before) delete calls.RemoveTail();
    return false;
  }

 private:
  // On the stack with the decoder: a buffer from the heap would be a large allocation, which first
  // sorts every small block freed before it.
  static constexpr size_t kBufferSize = 64 * 1024;

  bool decode_calls(CCLogObList& calls) {
    WORD count = 0;
    if (!Expect(kVersion) || !Expect(kVersion) || !Word(count)) return false;
    for (LONG id = 1; id <= count; ++id) {
      std::unique_ptr<CCLogInfo> call(new CCLogInfo(CCLogInfo::RecordUnset{}));
      if (!Head(RUNTIME_CLASS(CCLogInfo), call_class_, call->m_CallInfo, kCallNumbers) || !Text(call->m_strComments))
        return false;
      const BYTE* list_head = Take(4);  // the activity list's version and count
      if (!list_head || Get16(list_head) != kVersion) return false;
      const WORD activities = Get16(list_head + 2);
      CObList& list = call->m_ActivityList;
      for (LONG a = 1; a <= activities; ++a) {
        auto activity = std::make_unique<CCLogActivityInfo>();
        if (!Head(RUNTIME_CLASS(CCLogActivityInfo), activity_class_, *activity->GetActivityInfo(), kActivityNumbers) ||
            activity_class_ > kMaxShortTagIndex)
          return false;
        activity->SetID(a);
        list.AddTail(activity.get());
        activity.release();
      }
      call->SetID(id);
      calls.AddTail(call.get());
      call.release();
    }
    return true;
  }

  // The next n bytes (n at most kBufferSize); nullptr when the file ends before them.
  const BYTE* Take(size_t n) {
    if (end_ - at_ < n && !Refill(n)) return nullptr;
    const BYTE* p = buffer_ + at_;
    at_ += n;
    return p;
  }

  // Moves what is left of the buffer to its start and reads until n bytes are there.
  [[gnu::noinline]] bool Refill(size_t n) {
    std::memmove(buffer_, buffer_ + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < n && !eof_) {
      const UINT got = file_.Read(buffer_ + end_, static_cast<UINT>(kBufferSize - end_));
      eof_ = got == 0;
      end_ += got;
    }
    return end_ >= n;
  }

  static WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

  bool Ended() { return at_ == end_ && !Take(1); }

  bool Word(WORD& w) {
    const BYTE* p = Take(2);
    if (!p) return false;
    w = Get16(p);
    return true;
  }

  bool Expect(WORD expected) {
    WORD w = 0;
    return Word(w) && w == expected;
  }

  // The tag LogEncoder::Tag writes for the next object of cls.
  bool Tag(const CRuntimeClass* cls, DWORD& class_index) {
    if (!class_index) {
      const size_t n = std::strlen(cls->m_lpszClassName);
      if (!Expect(0xFFFF) || !Expect(cls->m_wSchema) || !Expect(static_cast<WORD>(n))) return false;
      const BYTE* name = Take(n);
      if (!name || std::memcmp(name, cls->m_lpszClassName, n) != 0) return false;
      class_index = next_index_++;
    } else if (!Expect(static_cast<WORD>(0x8000 | class_index))) {
      return false;
    }
    ++next_index_;
    return true;
  }

  // An object's tag, version and record. Once its class is named, all three are taken in one piece.
  template <class Record, size_t N>
  bool Head(const CRuntimeClass* cls, DWORD& class_index, Record& record, const size_t (&numbers)[N]) {
    const BYTE* p;
    if (class_index) {
      p = Take(4 + sizeof(Record));
      if (!p || Get16(p) != (0x8000 | class_index) || Get16(p + 2) != kVersion) return false;
      ++next_index_;
      p += 4;
    } else {
      if (!Tag(cls, class_index) || !Expect(kVersion) || !(p = Take(sizeof(Record)))) return false;
    }
    RecordFromBytes(*reinterpret_cast<const BYTE(*)[sizeof(Record)]>(p), numbers, record);
    return true;
  }

  bool Text(CString& text) {
    const BYTE* first = Take(1);
    if (!first) return false;
    DWORD n = *first;
    if (n == 0xFF) {
      WORD w = 0;
      if (!Word(w)) return false;
      n = w;
      if (w == 0xFFFF) {
        WORD low = 0, high = 0;
        if (!Word(low) || !Word(high)) return false;
        n = low | (static_cast<DWORD>(high) << 16);
        if (n < 0xFFFE) return false;
      } else if (n < 0xFF) {
        return false;
      }
    }
    if (n <= kBufferSize) {
      const BYTE* p = Take(n);
      if (!p) return false;
      if (n) text = CString(reinterpret_cast<LPCSTR>(p), static_cast<int>(n));
      return true;
    }
    // A text longer than the buffer is taken in pieces, each backed by bytes read.
    std::string long_text;
    for (DWORD left = n; left;) {
      const size_t piece = std::min<size_t>(left, kBufferSize);
      const BYTE* p = Take(piece);
      if (!p) return false;
      long_text.append(reinterpret_cast<const char*>(p), piece);
      left -= static_cast<DWORD>(piece);
    }
    text = CString(long_text.data(), static_cast<int>(long_text.size()));
    return true;
  }

  CFile& file_;
  BYTE buffer_[kBufferSize];
  size_t at_ = 0, end_ = 0;
  bool eof_ = false;
  DWORD next_index_ = 1;
  DWORD call_class_ = 0, activity_class_ = 0;
};

bool fits_log_file(CCLogObList& calls, const LogGrowth& growth) {
  const DWORD count = static_cast<DWORD>(calls.GetCount()) + (growth.adds_call ? 1 : 0);
  if (count > kMaxCount) return false;
  // "CCLogActivityInfo" takes index 2 + the position of the first call with an activity.
  DWORD first_with_activity = growth.activity_call;
  DWORD position = 0;
  for (POSITION pos = calls.GetHeadPosition(); pos;) {
    auto* call = static_cast<CCLogInfo*>(calls.GetNext(pos));
    DWORD activities = static_cast<DWORD>(call->GetNumbActivities());
    if (++position == growth.activity_call) ++activities;
    if (activities > kMaxCount) return false;
    if (activities && (!first_with_activity || position < first_with_activity)) first_with_activity = position;
  }
  return !first_with_activity || first_with_activity + 2 <= kMaxShortTagIndex;
}

BOOL read_log(CFile& file, CObject& log, BOOL* pWhole, Unread* pWhy) {
  Unread ignored;
  if (!pWhy) pWhy = &ignored;
  *pWhole = FALSE;
  *pWhy = Unread::unreadable;
  CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 64 * 1024);
  ar.SetAllowedClasses({RUNTIME_CLASS(CCLogInfo), RUNTIME_CLASS(CCLogActivityInfo)});
  ar.SetObjectReferencesAllowed(FALSE);
  try {
    log.Serialize(ar);
    // Bytes after the log are not ours to drop either.
    *pWhole = ar.IsBufferEmpty() && file.GetPosition() == file.GetLength();
    *pWhy = *pWhole ? Unread::none : Unread::bytes_after;
    ar.Abort();
    return TRUE;
  } catch (CException* e) {
    if (auto* archive = dynamic_cast<CArchiveException*>(e)) {
      switch (archive->m_cause) {
        case CArchiveException::endOfFile: *pWhy = Unread::ended; break;
        case CArchiveException::badSchema: *pWhy = Unread::other_version; break;
        default: *pWhy = Unread::foreign_object; break;
      }
    }
    e->Delete();
  } catch (const std::bad_alloc&) {
    *pWhy = Unread::too_large;
  } catch (const std::exception&) {
  }
  ar.Abort();
  return FALSE;
}

}  // namespace qv::phonelog

namespace {

CString UnreadText(qv::phonelog::Unread why, ULONGLONG length, int calls) {
  using qv::phonelog::Unread;
  CString text;
  switch (why) {
    case Unread::none:
    case Unread::unreadable: text = "it could not be read"; break;
    case Unread::ended: text.Format("it ends inside its call %d", calls + 1); break;
    case Unread::other_version: text = "it holds a version of the log this one does not read"; break;
    case Unread::foreign_object: text = "it holds something other than calls and their activities"; break;
    case Unread::too_large: text = "it is too large to read"; break;
    case Unread::bytes_after: text = "bytes follow its last call"; break;
  }
  if (length == 0) text = "it is empty";
  CString read;
  read.Format("%s; %d call%s read", static_cast<LPCTSTR>(text), calls, calls == 1 ? "" : "s");
  return read;
}

}  // namespace

BOOL CCallLog::Load() {
  if (typeid(*this) != typeid(CCallLog)) m_bOwnClass = TRUE;
  if (m_pSync) m_pSync->next_calls_made = false;  // what a failed save made is not this list
  m_bKeepOldFile = TRUE;
  m_strUnreadReason = "it could not be opened";
  if (m_strLogFile.IsEmpty()) return 0;
  // Read under the writers' lock, so that what this log notes of the file is the file it read.
  const std::filesystem::path native = qv::kernel::to_native(static_cast<LPCTSTR>(m_strLogFile));
  std::optional<qv::kernel::WholeFileLock> lock;
  if (!native.empty()) lock.emplace(native);
  const bool noted = lock && lock->held();
  CFile file;
  if (!file.Open(m_strLogFile, CFile::modeRead | CFile::shareDenyWrite)) {
    if (noted) NoteFileSynced(native, std::string(), FALSE);
    return 0;
  }
  BOOL bWhole = FALSE;
  qv::phonelog::Unread why = qv::phonelog::Unread::unreadable;
  // A derived log may read more than the file form, and a file not exactly in the form Save
  // writes may still be read in part: both go through an archive.
  BOOL bRead = typeid(*this) == typeid(CCallLog) && qv::phonelog::LogDecoder(file).decode(m_CallList, &bWhole);
  if (bRead) why = bWhole ? qv::phonelog::Unread::none : qv::phonelog::Unread::bytes_after;
  if (!bRead) {
    try {
      file.SeekToBegin();
      bRead = qv::phonelog::read_log(file, *this, &bWhole, &why);
    } catch (CException* e) {
      e->Delete();
    }
  }
  ULONGLONG length = 1;
  try {
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
  }
  file.Abort();
  m_bKeepOldFile = !bWhole;
  m_strUnreadReason = bWhole ? CString() : UnreadText(why, length, m_CallList.GetCount());
  if (noted) {
    std::optional<std::string> bytes = bWhole ? qv::kernel::read_whole_file(native) : std::nullopt;
    NoteFileSynced(native, bytes ? std::move(*bytes) : std::string(), bytes.has_value());
  }
  return bRead;
}

namespace qv::phonelog {

bool log_file_identity(const std::filesystem::path& native, LogSync::Identity& out) {
  out = {};
  struct stat st{};
  if (::stat(native.c_str(), &st) != 0) return errno == ENOENT;
  out.exists = true;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace qv::phonelog

namespace {

// The calls of a log file's bytes, in file order; false (and none) when they are not the file
// form whole. A file in another form that an archive reads (another writer's) is read so too.
bool DecodeCalls(const std::string& bytes, CCLogObList& out) {
  if (bytes.empty()) return false;
  CMemFile memory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<UINT>(bytes.size()));
  BOOL whole = FALSE;
  if (qv::phonelog::LogDecoder(memory).decode(out, &whole) && whole) return true;
  out.Clear();
  // The log's own part of the stream, read into the list (as CCallLog::Serialize reads it).
  struct ListReader : CObject {
    explicit ListReader(CCLogObList& calls) : list(calls) {}
    void Serialize(CArchive& ar) override {
      SerializeVersion(ar);
      list.Serialize(ar);
    }
    CCLogObList& list;
  } reader(out);
  try {
    memory.SeekToBegin();
    if (qv::phonelog::read_log(memory, reader, &whole) && whole) return true;
  } catch (CException* e) {
    e->Delete();
  }
  out.Clear();
  return false;
}

}  // namespace

void CCallLog::NoteFileSynced(const std::filesystem::path& native, std::string bytes, BOOL bWhole) {
  if (!m_pSync) m_pSync = std::make_unique<qv::phonelog::LogSync>();
  qv::phonelog::LogSync& sync = *m_pSync;
  // The lists keep their memory from save to save.
  sync.known = qv::phonelog::log_file_identity(native, sync.file);
  sync.whole = bWhole || !sync.file.exists;
  sync.spare = std::move(sync.bytes);
  sync.bytes.clear();
  if (sync.whole) sync.bytes = std::move(bytes);
  if (sync.next_calls_made) {
    sync.calls.swap(sync.next_calls);
  } else {
    sync.calls.clear();
    sync.calls.reserve(static_cast<size_t>(m_CallList.GetCount()));
    for (POSITION pos = m_CallList.GetHeadPosition(); pos;) {
      auto* pCall = static_cast<CCLogInfo*>(m_CallList.GetNext(pos));
      sync.calls.push_back({pCall, pCall->GetID()});
    }
  }
  sync.next_calls_made = false;
  sync.changed.clear();
}

// The three lists: the file as this log last had it (before), the file now (theirs), and this
// log's calls (each linked to its place in before while it stood there). A call of theirs that
// is also in before keeps this log's object, changed or not, or goes when this log removed it;
// one that is not (another host added or changed it) comes in. A call of before that theirs no
// longer holds was removed or changed there: this log's copy goes too, unless this log changed
// it. The calls this log added since, and its changed ones that theirs lost, follow at the end.
// Another host that removes a call is told apart from one that never saw it only this way, so a
// file that this log never read whole gives no before: every call of theirs is taken in, and
// every call of this log kept.
//
// A log of a host's own class may store more than the log's form (its Serialize). When the file
// now is not in the log's form, it was written so by another host of such a class, whose part
// this log cannot take in: the answer is false, and nothing changes.
bool CCallLog::MergeForeignCalls(const std::filesystem::path& native, bool ownClass, std::vector<CCLogInfo*>& added,
                                 std::vector<CCLogInfo*>& dropped) {
  using qv::phonelog::LogSync;
  qv::phonelog::LogSync::Identity now;
  if (!qv::phonelog::log_file_identity(native, now)) return true;  // the exclusive open fails as well
  if (!m_pSync) m_pSync = std::make_unique<LogSync>();
  LogSync& sync = *m_pSync;
  // Nobody wrote since; or the file went, and the log writes it anew with its own calls.
  if ((sync.known && sync.file == now) || !now.exists) return true;
  std::optional<std::string> read = qv::kernel::read_whole_file(native);
  if (!read) return true;  // the exclusive open below fails as well
  CCLogObList incoming;
  if (!DecodeCalls(*read, incoming)) {
    if (ownClass) return false;
    // Another program left a file this log does not read whole: it is kept aside before the
    // log replaces it.
    m_bKeepOldFile = TRUE;
    m_strUnreadReason = "another program wrote it in a form this log does not read";
    return true;
  }
  CCLogObList before;
  if (sync.known && sync.whole) DecodeCalls(sync.bytes, before);

  std::string key;
  std::unordered_map<std::string, std::vector<DWORD>> waiting;  // keys of before, latest first
  const DWORD nBefore = static_cast<DWORD>(before.GetCount());
  {
    DWORD position = nBefore;
    for (POSITION pos = before.GetTailPosition(); pos;) {
      qv::phonelog::LogEncoder::call_key(*static_cast<CCLogInfo*>(before.GetPrev(pos)), key);
      waiting[key].push_back(--position);
    }
  }
  std::vector<CCLogInfo*> mine;
  mine.reserve(static_cast<size_t>(m_CallList.GetCount()));
  for (POSITION pos = m_CallList.GetHeadPosition(); pos;) mine.push_back(static_cast<CCLogInfo*>(m_CallList.GetNext(pos)));
  // A place is linked only to a call that is still in the list, so nothing freed is looked at.
  const std::unordered_set<const CCLogInfo*> inList(mine.begin(), mine.end());
  std::vector<CCLogInfo*> linked(nBefore, nullptr);
  for (DWORD at = 0; at < nBefore && at < sync.calls.size(); ++at) {
    const LogSync::Place& place = sync.calls[at];
    if (place.call && inList.count(place.call) && place.call->GetID() == place.id)
      linked[at] = const_cast<CCLogInfo*>(place.call);
  }

  LogSync next;
  next.known = true;
  next.file = now;
  next.whole = true;
  std::vector<CCLogInfo*> merged;
  merged.reserve(mine.size() + static_cast<size_t>(incoming.GetCount()));
  std::unordered_set<const CCLogInfo*> placed;
  std::vector<bool> matched(nBefore, false);
  std::vector<std::pair<CCLogInfo*, size_t>> imported;  // and their places in next
  while (!incoming.IsEmpty()) {
    std::unique_ptr<CCLogInfo> theirs(static_cast<CCLogInfo*>(incoming.RemoveHead()));
    qv::phonelog::LogEncoder::call_key(*theirs, key);
    auto it = waiting.find(key);
    if (it != waiting.end() && !it->second.empty()) {
      const DWORD at = it->second.back();
      it->second.pop_back();
      matched[at] = true;
      CCLogInfo* pMine = linked[at];
      next.calls.push_back({pMine, pMine ? pMine->GetID() : 0});
      if (pMine) {
        merged.push_back(pMine);
        placed.insert(pMine);
        if (sync.changed.count(pMine)) next.changed.insert(pMine);
      }
    } else {
      merged.push_back(theirs.get());
      imported.emplace_back(theirs.get(), next.calls.size());
      next.calls.push_back({theirs.release(), 0});
    }
  }
  std::unordered_set<const CCLogInfo*> gone;
  for (DWORD at = 0; at < nBefore; ++at)
    if (!matched[at] && linked[at] && !sync.changed.count(linked[at])) gone.insert(linked[at]);
  for (CCLogInfo* pCall : mine)
    if (!placed.count(pCall) && !gone.count(pCall)) merged.push_back(pCall);

  m_CallList.RemoveAll();
  for (CCLogInfo* pCall : merged) m_CallList.AddTail(pCall);
  LONG highest = 0;
  for (CCLogInfo* pCall : mine)
    if (!gone.count(pCall)) highest = std::max(highest, pCall->GetID());
  for (auto [pCall, at] : imported) {
    pCall->SetID(highest < std::numeric_limits<LONG>::max() ? ++highest : highest);
    next.calls[at].id = pCall->GetID();
    added.push_back(pCall);
  }
  for (CCLogInfo* pCall : mine)
    if (gone.count(pCall)) dropped.push_back(pCall);
  next.bytes = std::move(*read);
  next.spare = std::move(sync.bytes);
  sync = std::move(next);
  m_bKeepOldFile = FALSE;  // the file there now was read whole
  return true;
}

BOOL CCallLog::Save() {
  if (m_strLogFile.IsEmpty()) return 0;
  const std::filesystem::path native = qv::kernel::to_native(static_cast<LPCTSTR>(m_strLogFile));
  if (native.empty()) return 0;
  // The destructor saves after a host's own class is gone: the log keeps to what it was.
  const bool plain = typeid(*this) == typeid(CCallLog);
  if (!plain) m_bOwnClass = TRUE;
  std::vector<CCLogInfo*> added, dropped;
  BOOL saved = 0;
  {
    // Hosts that share the data directory take turns; under this lock a save also removes what
    // an interrupted save left, and takes in what another host saved since this log last read
    // or wrote the file.
    qv::kernel::WholeFileLock lock(native);
    if (!lock.held()) return 0;
    if (!MergeForeignCalls(native, m_bOwnClass, added, dropped)) {
      CString note;
      note.Format("phonelog: %s is in use by another program, which saved it since this log read it, in a form this "
                  "log cannot take in: the log is not saved\n",
                  static_cast<LPCTSTR>(m_strLogFile));
      OutputDebugStringA(note);
      SetLastError(ERROR_SHARING_VIOLATION);
      return 0;
    }
    saved = WriteLocked(lock, native, plain);
  }
  // The callbacks hear of the calls taken in and of those that went, as of any other change.
  for (CCLogInfo* pCall : added) NotifySinks(pCall, CLOG_NOTIFY_ADDED);
  for (CCLogInfo* pCall : dropped) {
    std::unique_ptr<CCLogInfo> doomed(pCall);
    NotifySinks(pCall, CLOG_NOTIFY_DELETED);
  }
  return saved;
}

BOOL CCallLog::WriteLocked(const qv::kernel::WholeFileLock& lock, const std::filesystem::path& native, bool plain) {
  // The new file's bytes come first, in memory: a log that the file cannot hold changes nothing.
  // A log of a derived class may serialize more than the file form: it goes through an archive.
  using qv::phonelog::LogEncoder;
  if (!m_pSync) m_pSync = std::make_unique<qv::phonelog::LogSync>();
  qv::phonelog::LogSync& sync = *m_pSync;
  // The bytes are made in the memory of the file's last bytes, which the merge no longer needs:
  // one buffer from save to save stays in the caches. A save that writes nothing reads them back.
  // A log of a host's own class saved after that class is gone compares them first (below), so it
  // makes its bytes beside them.
  const bool compares = plain && m_bOwnClass && sync.whole;
  std::string beside;
  if (compares) beside.swap(sync.spare);
  std::string& bytes = compares ? beside : sync.bytes;
  auto unsaved = [&]() -> BOOL {
    sync.next_calls_made = false;
    if (&bytes == &sync.bytes) {
      std::optional<std::string> again = qv::kernel::read_whole_file(native);
      sync.bytes = again ? std::move(*again) : std::string();
      sync.whole = sync.whole && again.has_value();
    }
    return 0;
  };
  bytes.clear();
  const size_t estimate = 6 + static_cast<size_t>(m_CallList.GetCount()) * (4 + sizeof(tagCLOGINFO) + 8) * 5 / 4;
  bytes.reserve(estimate);
  const LogEncoder::Result encoded =
      plain ? LogEncoder(bytes).encode(m_CallList, &sync.next_calls) : LogEncoder::Result::other_classes;
  sync.next_calls_made = encoded == LogEncoder::Result::encoded;
  if (encoded == LogEncoder::Result::too_large) return unsaved();
  if (compares && encoded == LogEncoder::Result::encoded) {
    // A log of a host's own class, saved after that class is gone, writes only the log's form;
    // when the file already holds these calls, followed by the rest of that class's form, the
    // file stays as it is.
    qv::phonelog::LogSync::Identity now;
    const std::string& held = sync.bytes;
    if (qv::phonelog::log_file_identity(native, now) && now == sync.file && held.size() > bytes.size() &&
        held.compare(0, bytes.size(), bytes) == 0) {
      sync.spare = std::move(bytes);
      sync.next_calls_made = false;
      return 1;
    }
  }
  if (encoded == LogEncoder::Result::other_classes) {
    bytes.clear();
    if (!qv::phonelog::fits_log_file(m_CallList, {}) || !StoreLog(*this, estimate, bytes)) return unsaved();
  }
  const BOOL bExists = GetFileAttributes(m_strLogFile) != INVALID_FILE_ATTRIBUTES;
  if (bExists) {
    // The file is replaced only when nobody holds it and it may be written, as when it is
    // opened for writing with exclusive sharing.
    CFile current;
    if (!current.Open(m_strLogFile, CFile::modeReadWrite | CFile::shareExclusive)) return unsaved();
    current.Abort();
    if (m_bKeepOldFile) {
      // The host hears of every file that was kept, and of one that could not be.
      CString copy, note;
      if (!KeepCopy(m_strLogFile, copy)) {
        const DWORD error = GetLastError();
        note.Format("phonelog: %s could not be read whole (%s) nor kept (error %u): the log is not saved\n",
                    static_cast<LPCTSTR>(m_strLogFile), static_cast<LPCTSTR>(m_strUnreadReason),
                    static_cast<unsigned>(error));
        OutputDebugStringA(note);
        return unsaved();
      }
      note.Format("phonelog: %s could not be read whole (%s): kept as %s; the log goes on with the calls read\n",
                  static_cast<LPCTSTR>(m_strLogFile), static_cast<LPCTSTR>(m_strUnreadReason),
                  static_cast<LPCTSTR>(copy));
      OutputDebugStringA(note);
    }
  }
  // The new file is written beside the old one, on disk, and then takes its place.
  if (!qv::kernel::replace_file_atomically(lock, native, bytes)) return unsaved();
  m_bKeepOldFile = FALSE;
  NoteFileSynced(native, std::move(bytes), TRUE);
  return 1;
}
