// Containers, distribution lists, mail users, the address book and the session.
//
// An opened entry is a handle on the entry's number: it reads the current book on every call,
// and a writable one keeps its changes until SaveChanges applies them to the book as it is then
// (so a save never undoes what another session saved meanwhile). Container and list contents
// change at once through CreateEntry's save, CopyEntries and DeleteEntries, whatever the access.
#include "objects.h"

#include <algorithm>
#include <cstring>

#include "com.h"
#include "entry_ids.h"
#include "mapi/buffers.h"
#include "table.h"

namespace qv::mapi {
namespace {

// Implements the MAPI objects that clients hold, all sharing one Store. A session hands out
// address books, open_entry turns an entry ID into a container, list or user object, and
// containers and lists create further entries. Property changes collect in the object and reach
// the book in SaveChanges, while copying and deleting go straight through Store::modify. Methods
// that use the book lock the store's mutex first, and pointers into the book are used only while
// it is held. The helpers current_entry, current_props, self_in and addressable rely on their
// caller for that lock.
bool is_dup_check(ULONG flags) { return (flags & (CREATE_CHECK_DUP_STRICT | CREATE_CHECK_DUP_LOOSE)) != 0; }

// A match needs the same container and the same type: "Ann" and "ANN" clash as two users, but a
// user and a list may share a name.
bool has_same_named(const Book& book, ULONG container, ULONG type, const std::string& name) {
  return std::any_of(book.entries.begin(), book.entries.end(), [&](const auto& item) {
    const Entry& e = item.second;
    return e.parent == container && e.object_type == type && compare_text_nocase(e.name, name) == 0;
  });
}

// The caller owns the array and frees it with MAPIFreeBuffer. With no problems the output is NULL,
// and a caller that passes no pointer is not told of any.
HRESULT problems_out(const std::vector<SPropProblem>& problems, LPSPropProblemArray* out) {
  if (!out) return S_OK;
  *out = nullptr;
  if (problems.empty()) return S_OK;
  void* block = nullptr;
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropProblemArray(problems.size())), &block);
  if (FAILED(sc)) return sc;
  auto* array = static_cast<LPSPropProblemArray>(block);
  array->cProblem = static_cast<ULONG>(problems.size());
  std::copy(problems.begin(), problems.end(), array->aProblem);
  *out = array;
  return S_OK;
}

// The state and property operations every opened entry shares.
template <class Interface>
class EntryObject : public RefCounted<Interface> {
 public:
  EntryObject(std::shared_ptr<Store> store, ULONG object_type, ULONG id, bool writable)
      : store_(std::move(store)), object_type_(object_type), id_(id), writable_(writable) {}

  // A new entry, saved by SaveChanges into `container` (and, with a list, made its member).
  void make_new(ULONG container, ULONG list, ULONG create_flags) {
    // To be called right after construction with id 0. A list of 0 means that the entry joins no
    // list.
    is_new_ = true;
    new_container_ = container;
    new_list_ = list;
    create_flags_ = create_flags;
  }

  // An array of zero tags is an error, while a NULL array is passed on to props_out. Missing
  // properties turn the result into a warning, which still counts as success, so callers that need
  // each value must check for it.
  STDMETHODIMP GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                        LPSPropValue* lppPropArray) override {
    if (!lpcValues || !lppPropArray || (lpPropTagArray && lpPropTagArray->cValues == 0))
      return MAPI_E_INVALID_PARAMETER;
    if (ulFlags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
    std::lock_guard lock(store_->mutex());
    PropMap props;
    HRESULT hr = current_props(&props);
    if (FAILED(hr)) return hr;
    bool missing = false;
    hr = props_out(props, lpPropTagArray, lpcValues, lppPropArray, &missing);
    if (FAILED(hr)) return hr;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
  }

  // Bad values do not fail the call: each is reported with its index in the input, and the others
  // are kept. Nothing reaches the book before SaveChanges, but GetProps on this object shows the
  // new values at once.
  STDMETHODIMP SetProps(ULONG cValues, LPSPropValue lpPropArray, LPSPropProblemArray* lppProblems) override {
    if (lppProblems) *lppProblems = nullptr;
    if (!writable_) return MAPI_E_NO_ACCESS;
    if (cValues == 0 || !lpPropArray) return MAPI_E_INVALID_PARAMETER;
    std::vector<SPropProblem> problems;
    std::lock_guard lock(store_->mutex());
    for (ULONG i = 0; i < cValues; ++i) {
      const SPropValue& pv = lpPropArray[i];
      ULONG prop_id = PROP_ID(pv.ulPropTag);
      SCODE problem = S_OK;
      std::optional<Value> v;
      // The display name passes although it is among the computed properties, because setting it
      // is how an entry is named; SaveChanges moves it to Entry::name.
      if (prop_id == 0 || (is_computed_prop(prop_id) && prop_id != PROP_ID(PR_DISPLAY_NAME))) {
        problem = MAPI_E_COMPUTED;
      } else if ((prop_id == PROP_ID(PR_DISPLAY_TYPE) && pv.ulPropTag != PR_DISPLAY_TYPE) ||
                 (prop_id == PROP_ID(PR_DISPLAY_NAME) && pv.ulPropTag != PR_DISPLAY_NAME)) {
        problem = MAPI_E_INVALID_TYPE;
      } else {
        v = value_in(pv, &problem);
      }
      if (!v) {
        problems.push_back({i, pv.ulPropTag, problem});
        continue;
      }
      // Keyed by property id without the type, so a later value for the same property replaces the
      // earlier one.
      pending_[prop_id] = std::move(*v);
    }
    return problems_out(problems, lppProblems);
  }

  // Applies the pending values to the entry as the book holds it at this moment, creating the
  // entry first if it is new. Without pending values an existing entry needs no write, but a new
  // one is still created, with an empty name.
  STDMETHODIMP SaveChanges(ULONG) override {
    if (!writable_) return MAPI_E_NO_ACCESS;
    std::lock_guard lock(store_->mutex());
    if (!is_new_ && pending_.empty()) return S_OK;
    ULONG saved_id = id_;
    HRESULT hr = store_->modify([&](Book& book) -> HRESULT {
      Entry* e = nullptr;
      if (is_new_) {
        // The container and list were checked in CreateEntry, but either may have been deleted
        // since, so both are looked up again.
        const Entry* container = book.find(new_container_);
        if (!container || container->object_type != MAPI_ABCONT) return MAPI_E_OBJECT_DELETED;
        Entry* list = new_list_ ? book.find(new_list_) : nullptr;
        if (new_list_ && (!list || list->object_type != MAPI_DISTLIST)) return MAPI_E_OBJECT_DELETED;
        auto name = pending_.find(PROP_ID(PR_DISPLAY_NAME));
        std::string display = name == pending_.end() ? std::string() : name->second.bytes;
        // Duplicates are refused only if the creator asked for the check; otherwise several
        // entries of one name may stand side by side.
        if (is_dup_check(create_flags_) && has_same_named(book, new_container_, object_type_, display))
          return MAPI_E_COLLISION;
        saved_id = book.allocate_id();
        if (!saved_id) return MAPI_E_NOT_ENOUGH_RESOURCES;
        Entry fresh;
        fresh.object_type = object_type_;
        fresh.id = saved_id;
        fresh.parent = new_container_;
        // Adding to a std::map leaves pointers to its other elements valid, so list can still be
        // used on the next line.
        e = &book.entries.emplace(saved_id, std::move(fresh)).first->second;
        if (list) list->members.push_back(saved_id);
      } else {
        e = book.find(id_);
        if (!e || e->object_type != object_type_) return MAPI_E_OBJECT_DELETED;
      }
      for (const auto& [prop_id, v] : pending_) {
        if (prop_id == PROP_ID(PR_DISPLAY_NAME)) e->name = v.bytes;
        else e->props[prop_id] = v;
      }
      // Counted after the merge, because replacing a property adds none: an entry with 256 may
      // have one changed, but a 257th is refused.
      return e->props.size() > kMaxPropsPerEntry ? MAPI_E_NOT_ENOUGH_RESOURCES : S_OK;
    });
    if (FAILED(hr)) return hr;
    // The object takes its new id and forgets its changes only after the book was modified. After
    // a failure it is as before, so the caller can try the save again.
    id_ = saved_id;
    is_new_ = false;
    pending_.clear();
    return hr;
  }

 protected:
  // The entry as the book holds it now. Caller holds the store's mutex.
  HRESULT current_entry(const Entry** out) {
    // Syncing comes first because it may change the book; the pointer handed out is good only
    // until the mutex is released or the book changes.
    HRESULT hr = store_->sync();
    if (FAILED(hr)) return hr;
    if (is_new_) return MAPI_E_NOT_FOUND;
    const Entry* e = store_->book().find(id_);
    if (!e || e->object_type != object_type_) return MAPI_E_OBJECT_DELETED;
    *out = e;
    return S_OK;
  }

  // Starts from the stored properties, or from an empty draft for a new entry, and lays the
  // unsaved changes over them.
  HRESULT current_props(PropMap* props) {
    // An unsaved entry also has id 0, the root's number, so the id alone does not identify the
    // root.
    if (id_ == kRootId && !is_new_) {
      HRESULT hr = store_->sync();
      if (FAILED(hr)) return hr;
      *props = root_props();
      return S_OK;
    }
    if (is_new_) {
      Entry draft;
      draft.object_type = object_type_;
      *props = visible_props(draft);
      props->erase(PROP_ID(PR_ENTRYID));  // a new entry has no identity until it is saved
      props->erase(PROP_ID(PR_INSTANCE_KEY));
    } else {
      const Entry* e = nullptr;
      HRESULT hr = current_entry(&e);
      if (FAILED(hr)) return hr;
      *props = visible_props(*e);
    }
    // This also replaces the display name that visible_props took from the entry, so a pending
    // rename is visible.
    for (const auto& [id, v] : pending_) (*props)[id] = v;
    return S_OK;
  }

  std::shared_ptr<Store> store_;
  ULONG object_type_;
  // 0 for a new entry until its first successful save.
  ULONG id_;
  bool writable_;
  bool is_new_ = false;
  ULONG new_container_ = 0, new_list_ = 0, create_flags_ = 0;
  // Unlike Entry::props, this may hold the display name.
  PropMap pending_;
};

class MailUserImpl final : public EntryObject<IMailUser> {
 public:
  using EntryObject::EntryObject;

 protected:
  bool supports(REFIID riid) const override {
    return IsEqualIID(riid, IID_IMAPIProp) || IsEqualIID(riid, IID_IMailUser);
  }
};

// The container operations of address book containers and distribution lists.
template <class Interface>
class ContainerObject final : public EntryObject<Interface> {
  using Base = EntryObject<Interface>;
  static constexpr bool kIsList = std::is_same_v<Interface, IDistList>;

 public:
  using Base::Base;

  STDMETHODIMP GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
    return open_table(ulFlags, lppTable, TableKind::contents);
  }

  STDMETHODIMP GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
    // Lists hold members but no child containers.
    if (kIsList) return MAPI_E_NO_SUPPORT;
    return open_table(ulFlags, lppTable, TableKind::hierarchy);
  }

  STDMETHODIMP OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                         ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
    return open_entry(this->store_, cbEntryID, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
  }

  // Returns an unsaved, writable object and leaves the book unchanged; the entry comes into being
  // with that object's SaveChanges. The entry ID must be one of the creation templates, which
  // select a user or a list.
  STDMETHODIMP CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                           LPMAPIPROP* lppMAPIPropEntry) override {
    if (!lppMAPIPropEntry) return MAPI_E_INVALID_PARAMETER;
    *lppMAPIPropEntry = nullptr;
    // Refuses the root, and also a list that is itself unsaved and so still has id 0.
    if (this->id_ == kRootId) return MAPI_E_NO_SUPPORT;
    EntryRef ref;
    HRESULT hr = decode_entry_id(cbEntryID, lpEntryID, &ref);
    if (FAILED(hr)) return hr;
    if (ref.id != kTemplateId || (ref.object_type != MAPI_MAILUSER && ref.object_type != MAPI_DISTLIST))
      return MAPI_E_INVALID_ENTRYID;
    ULONG container = this->id_, list = 0;
    {
      std::lock_guard lock(this->store_->mutex());
      const Entry* self = nullptr;
      hr = this->current_entry(&self);
      if (FAILED(hr)) return hr;
      // A list only refers to entries, so what is created through it lives in the list's own
      // container and becomes a member on saving. For list 7 in container 2, container becomes 2
      // and list 7.
      if (kIsList) {
        container = self->parent;
        list = self->id;
      }
    }
    if (ref.object_type == MAPI_MAILUSER) {
      auto* user = new MailUserImpl(this->store_, MAPI_MAILUSER, 0, true);
      user->make_new(container, list, ulCreateFlags);
      *lppMAPIPropEntry = user;
    } else {
      auto* dl = new ContainerObject<IDistList>(this->store_, MAPI_DISTLIST, 0, true);
      dl->make_new(container, list, ulCreateFlags);
      *lppMAPIPropEntry = dl;
    }
    return S_OK;
  }

  // On a list this adds memberships that refer to the same entries; on a container it makes
  // independent copies with new ids. Entries that cannot be found are skipped and turn the result
  // into a partial-completion warning, while the rest are still processed.
  STDMETHODIMP CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR, LPMAPIPROGRESS, ULONG ulFlags) override {
    if (!lpEntries || (lpEntries->cValues && !lpEntries->lpbin)) return MAPI_E_INVALID_PARAMETER;
    if (this->id_ == kRootId) return MAPI_E_NO_SUPPORT;
    std::lock_guard lock(this->store_->mutex());
    return this->store_->modify([&](Book& book) -> HRESULT {
      if (!self_in(book)) return MAPI_E_OBJECT_DELETED;
      bool partial = false;
      for (ULONG i = 0; i < lpEntries->cValues; ++i) {
        const Entry* source = addressable(book, lpEntries->lpbin[i]);
        if (!source) {
          partial = true;
          continue;
        }
        if (kIsList) {
          Entry* list = book.find(this->id_);
          // An existing member counts as done and not as a partial failure, so adding twice is
          // harmless.
          if (std::find(list->members.begin(), list->members.end(), source->id) != list->members.end()) continue;
          // If list A already contains list B, adding A to B is refused, as is adding a list to
          // itself.
          if (book.would_cycle(this->id_, source->id)) {
            partial = true;
            continue;
          }
          list->members.push_back(source->id);
        } else {
          // A duplicate that the caller asked to avoid is skipped without a warning.
          if (is_dup_check(ulFlags) && has_same_named(book, this->id_, source->object_type, source->name)) continue;
          ULONG id = book.allocate_id();
          if (!id) return MAPI_E_NOT_ENOUGH_RESOURCES;
          // Copying a list copies its member ids too, so both lists then refer to the same
          // members.
          Entry copy = *source;
          copy.id = id;
          copy.parent = this->id_;
          book.entries.emplace(id, std::move(copy));
        }
      }
      return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
    });
  }

  // On a list this ends the membership and keeps the entry. On a container it removes the entry
  // from the book together with its memberships in lists, but only if the entry lives in this very
  // container.
  STDMETHODIMP DeleteEntries(LPENTRYLIST lpEntries, ULONG) override {
    if (!lpEntries || (lpEntries->cValues && !lpEntries->lpbin)) return MAPI_E_INVALID_PARAMETER;
    if (this->id_ == kRootId) return MAPI_E_NO_SUPPORT;
    std::lock_guard lock(this->store_->mutex());
    return this->store_->modify([&](Book& book) -> HRESULT {
      if (!self_in(book)) return MAPI_E_OBJECT_DELETED;
      bool partial = false;
      for (ULONG i = 0; i < lpEntries->cValues; ++i) {
        const Entry* target = addressable(book, lpEntries->lpbin[i]);
        if (kIsList) {
          auto& members = book.find(this->id_)->members;
          if (!target || std::erase(members, target->id) == 0) partial = true;
        } else if (target && target->parent == this->id_) {
          book.remove(target->id);
        } else {
          partial = true;
        }
      }
      return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
    });
  }

 protected:
  bool supports(REFIID riid) const override {
    if (IsEqualIID(riid, IID_IMAPIProp) || IsEqualIID(riid, IID_IMAPIContainer)) return true;
    return IsEqualIID(riid, kIsList ? IID_IDistList : IID_IABContainer);
  }

 private:
  bool self_in(const Book& book) const {
    const Entry* self = book.find(this->id_);
    return self && self->object_type == this->object_type_;
  }

  // The mail user or list an entry ID names in the book, or NULL.
  static const Entry* addressable(const Book& book, const SBinary& bin) {
    EntryRef ref;
    // An empty ID would decode as the root container, which cannot be copied or deleted, so it is
    // refused here.
    if (FAILED(decode_entry_id(bin.cb, reinterpret_cast<const ENTRYID*>(bin.lpb), &ref)) || !bin.cb) return nullptr;
    const Entry* e = book.find(ref.id);
    if (!e || e->object_type != ref.object_type || e->object_type == MAPI_ABCONT) return nullptr;
    return e;
  }

  HRESULT open_table(ULONG ulFlags, LPMAPITABLE* lppTable, TableKind kind) {
    if (!lppTable) return MAPI_E_INVALID_PARAMETER;
    *lppTable = nullptr;
    if (ulFlags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
    // The root holds only containers, so it has a hierarchy table but no contents table.
    if (this->id_ == kRootId && kind == TableKind::contents) return MAPI_E_NO_SUPPORT;
    std::lock_guard lock(this->store_->mutex());
    // The root has no entry to look up, so it is only synced; others must still exist in the book.
    if (this->id_ != kRootId || this->is_new_) {
      const Entry* self = nullptr;
      HRESULT hr = this->current_entry(&self);
      if (FAILED(hr)) return hr;
    } else {
      HRESULT hr = this->store_->sync();
      if (FAILED(hr)) return hr;
    }
    *lppTable = new TableImpl(this->store_, this->id_, kind);
    return S_OK;
  }
};

using ABContainerImpl = ContainerObject<IABContainer>;
using DistListImpl = ContainerObject<IDistList>;

class AddrBookImpl final : public RefCounted<IAddrBook> {
 public:
  explicit AddrBookImpl(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  STDMETHODIMP SaveChanges(ULONG) override { return MAPI_E_NO_SUPPORT; }
  STDMETHODIMP GetProps(LPSPropTagArray, ULONG, ULONG*, LPSPropValue*) override { return MAPI_E_NO_SUPPORT; }
  STDMETHODIMP SetProps(ULONG, LPSPropValue, LPSPropProblemArray*) override { return MAPI_E_NO_SUPPORT; }

  STDMETHODIMP OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                         ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
    return open_entry(store_, cbEntryID, lpEntryID, lpInterface, ulFlags, lpulObjType, lppUnk);
  }

  STDMETHODIMP CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                               LPENTRYID lpEntryID2, ULONG, ULONG* lpulResult) override {
    if (!lpulResult) return MAPI_E_INVALID_PARAMETER;
    EntryRef a, b;
    HRESULT hr = decode_entry_id(cbEntryID1, lpEntryID1, &a);
    if (SUCCEEDED(hr)) hr = decode_entry_id(cbEntryID2, lpEntryID2, &b);
    if (FAILED(hr)) return hr;
    *lpulResult = a.object_type == b.object_type && a.id == b.id;
    return S_OK;
  }

  // Works in two passes: the first finds a single match for each unresolved name, the second
  // replaces the property arrays. The lock is held throughout because found points into the book.
  // Names are compared whole, ignoring ASCII case, and across all containers.
  STDMETHODIMP ResolveName(ULONG_PTR, ULONG ulFlags, LPSTR, LPADRLIST lpAdrList) override {
    if (!lpAdrList) return MAPI_E_INVALID_PARAMETER;
    if (ulFlags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
    std::lock_guard lock(store_->mutex());
    HRESULT hr = store_->sync();
    if (FAILED(hr)) return hr;
    const Book& book = store_->book();
    // Every entry resolves, or the list stays as it was.
    std::vector<const Entry*> found(lpAdrList->cEntries, nullptr);
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
      const ADRENTRY& a = lpAdrList->aEntries[i];
      if (a.cValues && !a.rgPropVals) return MAPI_E_INVALID_PARAMETER;
      const char* name = nullptr;
      bool resolved = false;
      for (ULONG p = 0; p < a.cValues; ++p) {
        // A recipient that already has an entry ID counts as resolved; its slot in found stays
        // NULL and the second pass skips it.
        if (a.rgPropVals[p].ulPropTag == PR_ENTRYID) resolved = true;
        if (a.rgPropVals[p].ulPropTag == PR_DISPLAY_NAME) name = a.rgPropVals[p].Value.lpszA;
      }
      if (resolved) continue;
      if (!name) return MAPI_E_INVALID_PARAMETER;
      for (const auto& [id, e] : book.entries) {
        if (e.object_type == MAPI_ABCONT || compare_text_nocase(e.name, name) != 0) continue;
        // A second match anywhere in the book makes the name ambiguous, even if the two entries
        // are in different containers.
        if (found[i]) return MAPI_E_AMBIGUOUS_RECIP;
        found[i] = &e;
      }
      if (!found[i]) return MAPI_E_NOT_FOUND;
    }
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
      if (!found[i]) continue;
      ADRENTRY& a = lpAdrList->aEntries[i];
      PropMap props = visible_props(*found[i]);
      std::vector<ULONG> tags = {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE};
      for (ULONG extra : {PR_ADDRTYPE, PR_EMAIL_ADDRESS})
        if (select_prop(props, extra)) tags.push_back(extra);
      void* block = nullptr;
      // Passing block to put_value as the parent lets further memory for the values hang on it, so
      // a single MAPIFreeBuffer releases the array and its contents.
      SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(tags.size() * sizeof(SPropValue)), &block);
      for (size_t t = 0; SUCCEEDED(sc) && t < tags.size(); ++t)
        sc = put_value(props, tags[t], &static_cast<LPSPropValue>(block)[t], block);
      if (FAILED(sc)) {
        MAPIFreeBuffer(block);
        return sc;
      }
      // The old array is freed only once the new one is complete. It must be a buffer of its own,
      // as FreePadrlist expects too.
      MAPIFreeBuffer(a.rgPropVals);
      a.rgPropVals = static_cast<LPSPropValue>(block);
      a.cValues = static_cast<ULONG>(tags.size());
    }
    return S_OK;
  }

  // The properties and member count are copied under the lock, which ends before the dialog opens.
  // Other threads can therefore use the store while the user reads.
  STDMETHODIMP Details(ULONG_PTR* lpulUIParam, LPFNDISMISS, LPVOID, ULONG cbEntryID, LPENTRYID lpEntryID,
                       LPFNBUTTON, LPVOID, LPSTR, ULONG ulFlags) override {
    if (!lpulUIParam || cbEntryID == 0 || !lpEntryID) return MAPI_E_INVALID_PARAMETER;
    if (ulFlags & DIALOG_SDI) return MAPI_E_NO_SUPPORT;
    EntryRef ref;
    HRESULT hr = decode_entry_id(cbEntryID, lpEntryID, &ref);
    if (FAILED(hr)) return hr;
    PropMap props;
    size_t members = 0;
    {
      std::lock_guard lock(store_->mutex());
      hr = store_->sync();
      if (FAILED(hr)) return hr;
      const Entry* e = store_->book().find(ref.id);
      if (!e || e->object_type != ref.object_type) return MAPI_E_NOT_FOUND;
      props = visible_props(*e);
      members = e->members.size();
    }
    return show_details(reinterpret_cast<HWND>(*lpulUIParam), ref.object_type, props, members);
  }

 protected:
  bool supports(REFIID riid) const override {
    return IsEqualIID(riid, IID_IMAPIProp) || IsEqualIID(riid, IID_IAddrBook);
  }

 private:
  std::shared_ptr<Store> store_;
};

class SessionImpl final : public RefCounted<IMAPISession> {
 public:
  explicit SessionImpl(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  STDMETHODIMP OpenAddressBook(ULONG_PTR, LPCIID lpInterface, ULONG, LPADRBOOK* lppAdrBook) override {
    if (!lppAdrBook) return MAPI_E_INVALID_PARAMETER;
    *lppAdrBook = nullptr;
    if (logged_off_) return MAPI_E_END_OF_SESSION;
    if (lpInterface && !IsEqualIID(*lpInterface, IID_IAddrBook) && !IsEqualIID(*lpInterface, IID_IMAPIProp) &&
        !IsEqualIID(*lpInterface, IID_IUnknown))
      return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *lppAdrBook = new AddrBookImpl(store_);
    return S_OK;
  }

  STDMETHODIMP Logoff(ULONG_PTR, ULONG, ULONG) override {
    // Stops only the opening of further address books; those already handed out hold their own
    // reference to the store and go on working.
    logged_off_ = true;
    return S_OK;
  }

 protected:
  bool supports(REFIID riid) const override { return IsEqualIID(riid, IID_IMAPISession); }

 private:
  std::shared_ptr<Store> store_;
  std::atomic<bool> logged_off_{false};
};

}  // namespace

// Shared by containers, lists and the address book, so an ID opens the same way from each of them,
// whatever container the entry is in. The type in the ID must match the entry's.
HRESULT open_entry(const std::shared_ptr<Store>& store, ULONG cbEntryID, LPENTRYID lpEntryID,
                   LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
  if (!lppUnk) return MAPI_E_INVALID_PARAMETER;
  *lppUnk = nullptr;
  EntryRef ref;
  HRESULT hr = decode_entry_id(cbEntryID, lpEntryID, &ref);
  if (FAILED(hr)) return hr;
  if (ref.id == kTemplateId) return MAPI_E_INVALID_ENTRYID;
  bool root = ref.object_type == MAPI_ABCONT && ref.id == kRootId;
  {
    std::lock_guard lock(store->mutex());
    hr = store->sync();
    if (FAILED(hr)) return hr;
    const Entry* e = store->book().find(ref.id);
    if (!root && (!e || e->object_type != ref.object_type)) return MAPI_E_NOT_FOUND;
  }
  // Best access gives a writable object just as modify does, except for the root, which stays
  // read-only.
  bool writable = !root && (ulFlags & (MAPI_MODIFY | MAPI_BEST_ACCESS)) != 0;
  IUnknown* object;
  switch (ref.object_type) {
    case MAPI_ABCONT: object = new ABContainerImpl(store, ref.object_type, ref.id, writable); break;
    case MAPI_DISTLIST: object = new DistListImpl(store, ref.object_type, ref.id, writable); break;
    default: object = new MailUserImpl(store, ref.object_type, ref.id, writable); break;
  }
  if (lpInterface) {
    void* asked = nullptr;
    hr = object->QueryInterface(*lpInterface, &asked);
    // QueryInterface added a reference of its own, so the one from construction is given back. If
    // the interface was refused, this release destroys the object.
    object->Release();
    if (FAILED(hr)) return hr;
    object = static_cast<IUnknown*>(asked);
  }
  if (lpulObjType) *lpulObjType = ref.object_type;
  *lppUnk = object;
  return S_OK;
}

LPMAPISESSION make_session(std::shared_ptr<Store> store) { return new SessionImpl(std::move(store)); }

HRESULT open_session(const std::filesystem::path& file, LPMAPISESSION* session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  std::shared_ptr<Store> store;
  HRESULT hr = Store::open(file, &store);
  if (FAILED(hr)) return hr;
  *session = make_session(std::move(store));
  return S_OK;
}

}  // namespace qv::mapi
