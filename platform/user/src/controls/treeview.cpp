// The SysTreeView32 class: items in a tree with texts (or text callbacks), images, states and
// item data; insertion first, last, sorted or after an item; navigation, selection (with the
// parent's veto), expansion, sorting, label editing in an EDIT child, hit testing, item
// rectangles, scrolling, and the mouse and keyboard notifications.
//
// Item handles are process-unique numbers, never reused, so a stale handle names no item. A
// TVM_EXPAND notifies only until the item was first expanded (TVIS_EXPANDEDONCE), the user's
// expansions always. Deleting the selected item leaves the tree with no selection and sends no
// selection notification. NM_CLICK comes before the click selects the item (as on Windows);
// NM_RCLICK comes on the button-up, with the clicked item drop-highlighted meanwhile.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "draw.h"
#include "edit.h"
#include "kernel/threads.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

constexpr int kCallbackText = 260;  // buffer offered to TVN_GETDISPINFO

// Atomic because trees on different threads draw from the same counter. It starts at 1, since the
// id 0 stands for no item and marks an empty slot in NodeTable.
std::atomic<uintptr_t> g_next_item{1};

// What an item shows: its text, held in place up to a name's usual length (so that filling and
// emptying a large tree costs no allocation per label), its images and its children count. Only
// drawing and asking for the item read it, so it lives apart from the item's links (see Slab).
class alignas(64) Looks {
 public:
  int image = 0;
  int selected_image = 0;
  int children = 0;

  // Up to 43 bytes stay inside the object; a text of 44 goes to the heap and its size is written
  // into the unused short_. The text passed in must not be a view of this item's own text, because
  // the old heap copy is released before the new one is read.
  void set_text(std::string_view text) {
    if (text.size() <= sizeof short_) {
      long_.reset();
      std::memcpy(short_, text.data(), text.size());
      length_ = static_cast<unsigned char>(text.size());
    } else {
      long_ = std::make_unique<char[]>(text.size());
      std::memcpy(long_.get(), text.data(), text.size());
      const std::size_t size = text.size();
      std::memcpy(short_, &size, sizeof size);
      length_ = kLong;
    }
  }
  // The view has no terminator and holds until the next set_text() or clear(), so callers copy it
  // before they send a message. The size is read with memcpy because short_ is not aligned for it.
  std::string_view text() const {
    if (length_ != kLong) return std::string_view(short_, length_);
    std::size_t size;
    std::memcpy(&size, short_, sizeof size);
    return std::string_view(long_.get(), size);
  }
  void clear() {
    image = selected_image = children = 0;
    length_ = 0;
    long_.reset();
  }

 private:
  static constexpr unsigned char kLong = 0xFF;
  unsigned char length_ = 0;  // of short_, or kLong: the text is long_, its size in short_
  char short_[43];
  std::unique_ptr<char[]> long_;
};
// With 8-byte pointers: three ints make 12 bytes, the length 1 and short_ 43, which is 56, and the
// pointer fills up to 64. Enlarging a field means shrinking short_ by as much.
static_assert(sizeof(Looks) == 64, "an item's looks fill one cache line");

// An item's place in the tree and what walks over the tree read: one cache line an item, so
// that walking a large tree (to tell the parent of each item deleted, or to visit the items'
// data) reads as little memory as it can.
struct alignas(64) Node {
  // Zero for a tree's root and for an erased node; handle_of() therefore turns the root into a
  // null handle.
  uintptr_t id = 0;
  Node* parent = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  LPARAM param = 0;
  UINT state = 0;
  // The text is not kept but asked from the parent window each time, until an answer with
  // TVIF_DI_SETITEM or a set text replaces it.
  bool text_callback = false;
  // Tells a children count supplied by the application from the default 0. Without it,
  // has_children() goes by the real children alone.
  bool children_given = false;
  // Set while the item is being removed. The node can still be found then, so that the parent may
  // ask about it, but insert() refuses to put anything under or after it.
  bool deleting = false;
};
static_assert(sizeof(Node) == 64, "an item's links fill one cache line");

// Items live in slabs: the links of the slab's items side by side, then their looks in the same
// order, so that an item's looks lie a slab's links past its own.
constexpr std::size_t kSlab = 256;
struct Slab {
  Node nodes[kSlab];
  Looks looks[kSlab];
};
static_assert(sizeof(Slab) == kSlab * (sizeof(Node) + sizeof(Looks)), "a slab is its nodes and then their looks");

// Asks for the node lying a few past `n` in its slab, which a walk over a tree filled in order
// reaches next (a request past the slab's nodes costs only the request).
void request_ahead(const Node* n) {
  // 24 nodes of 64 bytes are 1536 bytes ahead. The address is reckoned in integers, since it may
  // lie outside the node array, where pointer arithmetic is not defined.
  constexpr uintptr_t kAhead = 24;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(n) + kAhead * sizeof(Node)), 1);
}

// The looks of an item in a slab (never of a tree's root, which shows nothing).
Looks& looks(const Node& n) {
  // The node at index i lies i * 64 bytes into the slab and its looks at 256 * 64 + i * 64, so the
  // distance is 16384 bytes for all of them. It rests on the sizes asserted above.
  return *reinterpret_cast<Looks*>(reinterpret_cast<uintptr_t>(&n) + kSlab * sizeof(Node));
}

// The items of one tree by id. Nodes live in slabs and keep their address while they live; the
// ids are found through an open-addressed table (ids count up, so a tree's ids fill neighbouring
// slots). The last node found is remembered, since a caller asks several things of one item in a
// row. Emptying the table keeps the slabs for the next filling, which takes them front to back.
class NodeTable {
 public:
  std::size_t size() const { return count_; }

  // Starts at the id's home slot, its low bits, and steps on until it meets the id or an empty
  // slot. With 16 slots, id 35 starts at slot 3. The loop ends because emplace() keeps at least
  // half of the slots empty. Misses are not remembered.
  Node* find(uintptr_t id) const {
    if (!id) return nullptr;
    if (id == last_id_) return last_;
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = id & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.id == id) {
        last_id_ = id;
        last_ = slot.node;
        return slot.node;
      }
      if (!slot.id) return nullptr;
    }
  }

  // Asks for the node of an id that is about to be found, where it lies in its home slot.
  void request(uintptr_t id) const {
    if (slots_.empty()) return;
    const Slot& slot = slots_[id & (slots_.size() - 1)];
    if (slot.id == id) __builtin_prefetch(slot.node);
  }

  // A node for an id not in the table.
  Node* emplace(uintptr_t id) {
    // Keeps the table at most half full: 16 slots take eight items, and the ninth doubles them to
    // 32. An empty table gets its first 16 slots here as well.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Node* n;
    if (!free_.empty()) {
      n = free_.back();
      free_.pop_back();
    } else {
      // The slab in use is spent. A slab left over from before the last clear() is taken if there
      // is one, else a new one is allocated. As used_ starts at kSlab, the first item of a table
      // also comes through here.
      if (used_ == kSlab) {
        if (in_use_ == slabs_.size()) slabs_.push_back(std::make_unique<Slab>());
        ++in_use_;
        used_ = 0;
      }
      Slab& slab = *slabs_[in_use_ - 1];
      n = &slab.nodes[used_++];
      if (used_ + 8 < kSlab) {
        __builtin_prefetch(&slab.nodes[used_ + 8], 1);
        __builtin_prefetch(&slab.looks[used_ + 8], 1);
      }
      if (in_use_ <= kept_) {  // a kept slab's node still holds an item of the last filling
        *n = Node{};
        looks(*n).clear();
      }
    }
    n->id = id;
    place(id, n);
    ++count_;
    return n;
  }

  // Removes the id, blanks its node and puts the node up for reuse; an id that is not there is
  // ignored. Unlinking the node from the tree, and clearing pointers to it, is the caller's part
  // and must come first.
  void erase(uintptr_t id) {
    if (!id || slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = id & mask;
    while (slots_[i].id != id) {
      if (!slots_[i].id) return;
      i = (i + 1) & mask;
    }
    Node* n = slots_[i].node;
    // Backward shift: pull later entries of the probe run into the hole where their home allows.
    for (std::size_t j = (i + 1) & mask; slots_[j].id; j = (j + 1) & mask) {
      const std::size_t home = slots_[j].id & mask;
      // An entry may move into the hole at i unless its home lies after i and up to j, around the
      // end of the table. With the hole at 3, an entry at 4 moves if its home is 3 and stays if it
      // is 4. A hole left in the run would make find() stop too early.
      const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
    // Otherwise find() would go on returning the blanked node for this id.
    if (last_id_ == id) forget();
    *n = Node{};
    looks(*n).clear();
    free_.push_back(n);
  }

  // The nodes are not blanked here; emplace() does that as it hands each kept one out again. The
  // free list has to be dropped, since its nodes lie in slabs that are about to be handed out from
  // the front, and a node would be given twice.
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    kept_ = slabs_.size();
    in_use_ = 0;
    free_.clear();
    used_ = kSlab;
    count_ = 0;
    forget();
  }

 private:
  struct Slot {
    uintptr_t id = 0;  // 0: empty (no item has id 0)
    Node* node = nullptr;
  };

  void forget() {
    last_id_ = 0;
    last_ = nullptr;
  }

  // Needs an id that is not in the table and at least one empty slot, or the search for a place
  // would not end.
  void place(uintptr_t id, Node* n) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = id & mask;
    while (slots_[i].id) i = (i + 1) & mask;
    slots_[i] = Slot{id, n};
  }

  // Moves the slots, not the nodes, so pointers to nodes stay valid. Starting at 16 and doubling
  // keeps the size a power of two, which the masking of ids relies on.
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id) place(slot.id, slot.node);
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<Slab>> slabs_;
  std::size_t in_use_ = 0;    // slabs handed out from since the table was last emptied
  std::size_t kept_ = 0;      // slabs that were in use before it was
  std::size_t used_ = kSlab;  // nodes handed out from the last slab in use
  std::vector<Node*> free_;   // erased nodes, for reuse
  mutable uintptr_t last_id_ = 0;
  mutable Node* last_ = nullptr;
};

// Items are referred to in two ways. caret and drop are plain pointers, which remove_subtrees()
// must clear before it frees the nodes; editing and pressed are ids, which simply find nothing
// once the item is gone.
struct TreeState : WindowState {
  HWND parent = nullptr;
  NodeTable nodes;
  // Not in nodes, so it has no looks and is not counted by TVM_GETCOUNT. Top-level items point to
  // it as their parent, and walks up the tree stop at it.
  Node root;  // holds the top-level items
  Node* caret = nullptr;
  Node* drop = nullptr;
  int top = 0;  // index of the first visible row
  HIMAGELIST normal = nullptr;
  HIMAGELIST state_images = nullptr;
  UINT indent = 19;
  int item_height = 0;  // 0: from the font and images
  HFONT font = nullptr;
  bool focused = false;
  COLORREF back = CLR_INVALID, fore = CLR_INVALID;
  HWND edit = nullptr;
  uintptr_t editing = 0;
  // mouse
  uintptr_t pressed = 0;  // item under a left or right button-down not yet released
  bool pressed_right = false;
  // True from a button-down until the release, the start of a drag or the loss of the capture. A
  // release counts as a click just while it is set.
  bool press_pending = false;
  POINT press_at{};
  // Holds the parent's answer to the last TVN_KEYDOWN; when that was nonzero, WM_CHAR does not
  // search for an item.
  bool suppress_char = false;
  bool bar_stale = true;  // the vertical bar waits for the next paint to follow the rows
};

HTREEITEM handle_of(const Node* n) { return n ? reinterpret_cast<HTREEITEM>(n->id) : nullptr; }

Node* find(TreeState& s, HTREEITEM h) { return s.nodes.find(reinterpret_cast<uintptr_t>(h)); }

Node* find_id(TreeState& s, uintptr_t id) { return s.nodes.find(id); }

// Must be asked after anything that sends a message, before s is touched again. A node pointer
// held across such a call has to be looked up again by its id too, as the parent may have deleted
// the item.
bool alive(HWND hwnd, const TreeState* s) { return IsWindow(hwnd) && state_of<TreeState>(hwnd) == s; }

bool is_top(const TreeState& s, const Node* n) { return n->parent == &s.root; }

bool is_ancestor(const Node* ancestor, const Node* n) {
  for (const Node* p = n ? n->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

bool expanded(const Node* n) { return (n->state & TVIS_EXPANDED) != 0; }

// Tells whether all ancestors are expanded. It says nothing about scrolling: an item above or
// below the window still counts as shown.
bool shown(const TreeState& s, const Node* n) {
  for (const Node* p = n->parent; p && p != &s.root; p = p->parent)
    if (!expanded(p)) return false;
  return true;
}

// Steps in row order: to the first child of an expanded item, else to the next sibling, else to
// the next sibling of the closest ancestor that has one. Row numbers, painting and scrolling all
// count by this walk.
Node* next_shown(TreeState& s, Node* n) {
  if (n->first && expanded(n)) return n->first;
  while (n && n != &s.root) {
    if (n->next) return n->next;
    n = n->parent;
  }
  return nullptr;
}

// The mirror of next_shown(): the row above is the deepest last shown descendant of the previous
// sibling, or the parent when there is no such sibling.
Node* prev_shown(TreeState& s, Node* n) {
  if (n->prev) {
    n = n->prev;
    while (n->last && expanded(n)) n = n->last;
    return n;
  }
  return n->parent == &s.root ? nullptr : n->parent;
}

Node* last_shown(TreeState& s) {
  Node* n = s.root.last;
  while (n && n->last && expanded(n)) n = n->last;
  return n;
}

// Row index of a shown item, -1 for a hidden one.
int row_of(TreeState& s, const Node* target) {
  // A hidden item would not turn up in the walk, so this saves going through all rows. The row is
  // counted from the top of the tree, not from the first row on screen.
  if (!shown(s, target)) return -1;
  int row = 0;
  for (Node* n = s.root.first; n; n = next_shown(s, n), ++row)
    if (n == target) return row;
  return -1;
}

Node* node_at_row(TreeState& s, int row) {
  if (row < 0) return nullptr;
  Node* n = s.root.first;
  for (int i = 0; n && i < row; ++i) n = next_shown(s, n);
  return n;
}

int shown_count(TreeState& s) {
  int count = 0;
  for (Node* n = s.root.first; n; n = next_shown(s, n)) ++count;
  return count;
}

int depth(const TreeState& s, const Node* n) {
  int d = 0;
  for (const Node* p = n->parent; p && p != &s.root; p = p->parent) ++d;
  return d;
}

SIZE icon_size(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

int row_height(HWND hwnd, const TreeState& s) {
  if (s.item_height > 0) return s.item_height;
  const int text = TextMeasure(hwnd, s.font).line_height();
  const SIZE icon = icon_size(s.normal);
  // A height set by TVM_SETITEMHEIGHT wins over this. With a text line of 13 pixels and icons of
  // 16, the row gets max(15, 17) = 17.
  return std::max(text + 2, static_cast<int>(icon.cy) + 1);
}

int page_rows(HWND hwnd, const TreeState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Counts whole rows: a client height of 100 with rows of 17 gives 5. It may be 0 in a low
  // window, so callers that scroll or page by it raise it to 1.
  return std::max(0, static_cast<int>(rc.bottom - rc.top) / row_height(hwnd, s));
}

// Repaints; the vertical bar follows the rows at the paint, so that filling a tree counts its
// rows once rather than once an item.
void redraw(HWND hwnd) {
  if (auto* s = state_of<TreeState>(hwnd)) s->bar_stale = true;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Puts n among the children of parent and repairs both neighbours or the parent's ends. n must not
// be linked anywhere, and after must be a child of the same parent.
void link(Node* parent, Node* after, Node* n) {  // after NULL: first
  n->parent = parent;
  n->prev = after;
  n->next = after ? after->next : parent->first;
  if (n->next) n->next->prev = n;
  else parent->last = n;
  if (after) after->next = n;
  else parent->first = n;
}

// Takes n out of its sibling list but leaves its parent pointer and its own children, so a subtree
// being removed still holds together and can be asked about while the parent window is told.
void unlink(Node* n) {
  Node* parent = n->parent;
  if (n->prev) n->prev->next = n->next;
  else if (parent) parent->first = n->next;
  if (n->next) n->next->prev = n->prev;
  else if (parent) parent->last = n->prev;
  n->prev = n->next = nullptr;
}

void fill_item(const Node* n, TVITEMA& item) {
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  item.hItem = handle_of(n);
  item.state = n ? n->state : 0;
  item.stateMask = 0xFFFF;
  item.lParam = n ? n->param : 0;
}

// Sends one notification with the old and new items given; an item left out stays zero. The result
// is the parent's answer, which select() and expand() take as a refusal when it is nonzero.
LRESULT notify_tree(HWND hwnd, TreeState& s, UINT code, UINT action, const Node* old_item, const Node* new_item,
                    POINT drag = {}) {
  NMTREEVIEWA nm{};
  nm.action = action;
  if (old_item) fill_item(old_item, nm.itemOld);
  if (new_item) fill_item(new_item, nm.itemNew);
  nm.ptDrag = drag;
  return notify(s.parent, hwnd, code, &nm.hdr);
}

// Asks the parent for the callback fields in `mask` and gives back those alone (what the other
// pointers hold stays); stores them when it sets TVIF_DI_SETITEM.
void dispinfo(HWND hwnd, TreeState& s, Node& n, UINT mask, std::string* text, int* image, int* selected,
              int* children) {
  if (!(mask & TVIF_TEXT)) text = nullptr;
  if (!(mask & TVIF_IMAGE)) image = nullptr;
  if (!(mask & TVIF_SELECTEDIMAGE)) selected = nullptr;
  if (!(mask & TVIF_CHILDREN)) children = nullptr;
  std::vector<char> buf(kCallbackText, '\0');
  NMTVDISPINFOA di{};
  di.item.mask = mask;
  di.item.hItem = handle_of(&n);
  di.item.state = n.state;
  di.item.lParam = n.param;
  di.item.pszText = buf.data();
  di.item.cchTextMax = kCallbackText;
  // Kept because the handler may delete the item; n must not be read after the notification.
  const uintptr_t id = n.id;
  notify(s.parent, hwnd, TVN_GETDISPINFOA, &di.hdr);
  // The outputs keep what the caller put in them, and the caller has to notice the destroyed
  // window itself.
  if (!alive(hwnd, &s)) return;
  Node* again = find_id(s, id);
  if (text) {
    // The parent may have written into the buffer or set the pointer to its own string. The read
    // is bounded either way, by 260 for the buffer and 65536 for another string; a null pointer
    // gives an empty text.
    const char* p = di.item.pszText;
    *text = p ? std::string(p, strnlen(p, p == buf.data() ? buf.size() : 0x10000)) : std::string();
  }
  if (image) *image = di.item.iImage;
  if (selected) *selected = di.item.iSelectedImage;
  if (children) *children = di.item.cChildren;
  if (again && (di.item.mask & TVIF_DI_SETITEM)) {
    Looks& l = looks(*again);
    if (text) {
      l.set_text(*text);
      // The stored text replaces the callback, so the parent is not asked for this item's text
      // again.
      again->text_callback = false;
    }
    if (image) l.image = *image;
    if (selected) l.selected_image = *selected;
    if (children) l.children = *children;
  }
}

// Sends a message when the text is a callback, so callers must test alive() and find their nodes
// again afterwards.
std::string text_of(HWND hwnd, TreeState& s, Node& n) {
  if (!n.text_callback) return std::string(looks(n).text());
  std::string text;
  dispinfo(hwnd, s, n, TVIF_TEXT, &text, nullptr, nullptr, nullptr);
  return text;
}

// A real child settles it. Otherwise the count given by the application decides, which lets an
// item look expandable before its children are inserted; I_CHILDRENCALLBACK asks the parent at
// that moment.
bool has_children(HWND hwnd, TreeState& s, Node& n) {
  if (n.first) return true;
  if (!n.children_given) return false;
  if (looks(n).children == I_CHILDRENCALLBACK) {
    int c = 0;
    dispinfo(hwnd, s, n, TVIF_CHILDREN, nullptr, nullptr, nullptr, &c);
    return c != 0;
  }
  return looks(n).children != 0;
}

// Geometry of a row: x where the state image, the image and the label start.
struct RowGeometry {
  int button_left;
  int state_left;
  int image_left;
  int label_left;
  int label_right;
};

// Adds the columns from left to right. With an indent of 19, lines at root, buttons, icons 16 wide
// and no state images, a top-level item has its button at 0, its image at 19 and its label at 19 +
// 16 + 3 = 38. Without lines at root the button column starts at -19, outside the window.
// Measuring the label may ask the parent for its text.
RowGeometry geometry(HWND hwnd, TreeState& s, Node& n) {
  const DWORD st = style_of(hwnd);
  const int level = depth(s, &n) + ((st & TVS_LINESATROOT) && (st & (TVS_HASLINES | TVS_HASBUTTONS)) ? 1 : 0);
  RowGeometry g{};
  g.button_left = (level - 1) * static_cast<int>(s.indent);
  g.state_left = level * static_cast<int>(s.indent);
  g.image_left = g.state_left + (s.state_images ? icon_size(s.state_images).cx : 0);
  g.label_left = g.image_left + (s.normal ? icon_size(s.normal).cx + 3 : 0);
  g.label_right = g.label_left + TextMeasure(hwnd, s.font).width(text_of(hwnd, s, n)) + 4;
  return g;
}

// Fails just for an item under a collapsed ancestor. One that is scrolled out gets a rectangle
// outside the client area: row 2 with top 5 and rows of 17 starts at -51.
bool item_rect(HWND hwnd, TreeState& s, Node& n, bool label_only, RECT& out) {
  const int row = row_of(s, &n);
  if (row < 0) return false;
  const int h = row_height(hwnd, s);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int top = (row - s.top) * h;
  if (label_only) {
    const RowGeometry g = geometry(hwnd, s, n);
    out = RECT{g.label_left, top, g.label_right, top + h};
  } else {
    out = RECT{0, top, rc.right, top + h};
  }
  return true;
}

// Finds the item from the vertical position and then the part of its row from the horizontal one.
// Outside the client area several flags may be set together, such as above and to the left, and no
// item is returned.
Node* hit_test(HWND hwnd, TreeState& s, POINT pt, UINT& flags) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  flags = 0;
  if (pt.y < 0) flags |= TVHT_ABOVE;
  if (pt.y >= rc.bottom) flags |= TVHT_BELOW;
  if (pt.x < 0) flags |= TVHT_TOLEFT;
  if (pt.x >= rc.right) flags |= TVHT_TORIGHT;
  if (flags) return nullptr;
  Node* n = node_at_row(s, s.top + pt.y / row_height(hwnd, s));
  if (!n) {
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  const RowGeometry g = geometry(hwnd, s, *n);
  // The tests run from left to right, so each needs just the right edge of its column. Without
  // state images the state column has no width and cannot be hit.
  if (pt.x < g.state_left)
    flags = (pt.x >= g.button_left && (style_of(hwnd) & TVS_HASBUTTONS) && has_children(hwnd, s, *n)) ? TVHT_ONITEMBUTTON
                                                                                                        : TVHT_ONITEMINDENT;
  else if (pt.x < g.image_left)
    flags = TVHT_ONITEMSTATEICON;
  else if (pt.x < g.label_left)
    flags = TVHT_ONITEMICON;
  else if (pt.x < g.label_right)
    flags = TVHT_ONITEMLABEL;
  else
    flags = TVHT_ONITEMRIGHT;
  return n;
}

void clamp_top(HWND hwnd, TreeState& s) {
  if (s.top == 0) return;  // the first row is in range however many rows there are
  const int count = shown_count(s);
  const int page = std::max(1, page_rows(hwnd, s));
  // Keeps the last page filled: with 10 shown rows and a page of 4, top may be 6 at most. When all
  // rows fit, it goes back to 0.
  s.top = std::clamp(s.top, 0, std::max(0, count - page));
}

// Declared here because the calls run in a circle: ensure_visible() expands ancestors, expand()
// may move the selection, and select() calls ensure_visible().
bool expand(HWND hwnd, TreeState& s, Node* n, UINT code, bool by_user);

// Expands the item's ancestors and scrolls it into view. True when it scrolled and expanded
// nothing.
bool ensure_visible(HWND hwnd, TreeState& s, Node* n) {
  const uintptr_t id = n->id;
  bool expanded_any = false;
  std::vector<uintptr_t> chain;
  // Collected from the item upwards as ids and then worked through from the outermost inwards.
  // Each expansion may notify the parent, which may delete items, so an ancestor is looked up when
  // its turn comes.
  for (Node* p = n->parent; p && p != &s.root; p = p->parent) chain.push_back(p->id);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node* p = find_id(s, *it);
    if (p && !expanded(p)) {
      expand(hwnd, s, p, TVE_EXPAND, false);
      if (!alive(hwnd, &s)) return false;
      expanded_any = true;
    }
  }
  n = find_id(s, id);
  if (!n) return false;
  const int row = row_of(s, n);
  // The parent may have refused to expand an ancestor, and then the item has no row to scroll to.
  if (row < 0) return false;
  const int page = std::max(1, page_rows(hwnd, s));
  const int before = s.top;
  // Scrolls as little as needed: with top 0 and a page of 5, row 7 becomes the last row of the
  // page with top 3, and a row above the page becomes its first.
  if (row < s.top) s.top = row;
  else if (row >= s.top + page) s.top = row - page + 1;
  if (s.top != before) redraw(hwnd);
  return s.top != before && !expanded_any;
}

// Moves the caret; the parent may refuse in TVN_SELCHANGING. Re-selecting the selected item
// does nothing.
bool select(HWND hwnd, TreeState& s, Node* n, UINT action) {
  if (n == s.caret) return true;
  const uintptr_t id = n ? n->id : 0;
  if (notify_tree(hwnd, s, TVN_SELCHANGINGA, action, s.caret, n)) return false;
  if (!alive(hwnd, &s)) return false;
  // The handler may have deleted the item about to be selected; that ends the change, while a null
  // n stays a valid request.
  n = id ? find_id(s, id) : nullptr;
  if (id && !n) return false;
  Node* old = s.caret;
  if (old) old->state &= ~TVIS_SELECTED;
  s.caret = n;
  if (n) n->state |= TVIS_SELECTED;
  redraw(hwnd);
  if (n) {
    ensure_visible(hwnd, s, n);
    if (!alive(hwnd, &s)) return true;
  }
  old = old ? find_id(s, old->id) : nullptr;
  notify_tree(hwnd, s, TVN_SELCHANGEDA, action, old, find_id(s, id));
  return true;
}

void remove_subtree(HWND hwnd, TreeState& s, Node* n);

// Expands, collapses or toggles an item. The result tells whether the item ended up as asked or
// work was done on it; an item without children and a refusal by the parent both give false.
bool expand(HWND hwnd, TreeState& s, Node* n, UINT code, bool by_user) {
  if (!n) return false;
  const UINT action = code & TVE_TOGGLE;
  // The toggle code contains the bits of both collapse and expand, so the masked action is
  // compared as a whole and not bit by bit.
  const bool want = action == TVE_EXPAND || (action == TVE_TOGGLE && !expanded(n));
  if (action == 0) return false;
  if (!has_children(hwnd, s, *n)) {
    if (!alive(hwnd, &s)) return false;
    if (!want) n->state &= ~TVIS_EXPANDED;
    return false;
  }
  if (!alive(hwnd, &s)) return false;
  // Nothing to change counts as success and sends nothing. A collapse with reset goes on even for
  // a collapsed item, since its children still have to be removed.
  if (want == expanded(n) && !(code & TVE_COLLAPSERESET)) return true;
  const bool tell = by_user || !(n->state & TVIS_EXPANDEDONCE);
  const uintptr_t id = n->id;
  if (tell) {
    if (notify_tree(hwnd, s, TVN_ITEMEXPANDINGA, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n)) return false;
    if (!alive(hwnd, &s) || !(n = find_id(s, id))) return false;
  }
  if (want) {
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~TVIS_EXPANDED;
    // The selection must not stay on an item that is being hidden, so it moves up to the collapsed
    // one. The answer is not looked at: a refusal by the parent does not stop the collapse.
    if (s.caret && is_ancestor(n, s.caret)) {
      select(hwnd, s, n, TVC_UNKNOWN);
      if (!alive(hwnd, &s) || !(n = find_id(s, id))) return true;
    }
    if (code & TVE_COLLAPSERESET) {
      while (n->first) {
        remove_subtree(hwnd, s, n->first);
        if (!alive(hwnd, &s) || !(n = find_id(s, id))) return true;
      }
      // With the children gone, the next TVM_EXPAND notifies the parent again, which can then fill
      // the item afresh.
      n->state &= ~TVIS_EXPANDEDONCE;
    }
  }
  clamp_top(hwnd, s);
  redraw(hwnd);
  if (tell) notify_tree(hwnd, s, TVN_ITEMEXPANDEDA, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n);
  return true;
}

void end_edit(HWND hwnd, TreeState& s, bool cancel);

// Unlinks the subtrees of `tops`, tells the parent of each item (a subtree's parents before its
// children, the subtrees in the order given) and frees them, in one pass however many they are.
// False when there was nothing to remove (every item given is being removed already).
bool remove_subtrees(HWND hwnd, TreeState& s, const std::vector<Node*>& tops, std::size_t expected) {
  // A tree without a parent window tells nobody, and nothing can change it meanwhile: then the
  // ids are listed only when some items stay (to be erased one by one).
  const bool told = s.parent && IsWindow(s.parent);
  // Down to the first child, on to the next sibling, else up to the nearest ancestor's next
  // sibling below the top: a subtree's parents before its children.
  auto walk = [](Node* top, auto visit) {
    for (Node* n = top;;) {
      request_ahead(n);
      visit(n);
      if (n->first) {
        n = n->first;
        continue;
      }
      while (n != top && !n->next) n = n->parent;
      if (n == top) return;
      n = n->next;
    }
  };
  // Told nobody, every top-level item given goes with all below it: only the tops are marked.
  std::size_t top_level = 0;
  for (Node* n = s.root.first; !told && n; n = n->next) ++top_level;
  // The short way: with nobody to tell and as many tops as the root has children, the whole tree
  // may go without a visit to the items below.
  bool everything = !told && tops.size() == top_level;
  std::size_t checked = 0;
  for (; everything && checked < tops.size(); ++checked) {
    Node* top = tops[checked];
    // Proves that the tops are all different items at the top level. Marking while checking
    // catches an item given twice, as its second turn finds it marked.
    everything = top->parent == &s.root && !top->deleting;
    if (everything) top->deleting = true;
  }
  // The check failed, so its marks are taken back, or the walk below would skip these tops. A
  // failure at index 2 leaves checked at 3, and the tops 0 and 1 are unmarked.
  if (!everything)
    for (std::size_t k = 0; k + 1 < checked; ++k) tops[k]->deleting = false;
  std::vector<uintptr_t> ids;
  if (told) ids.reserve(expected);
  std::vector<Node*> walked;  // the tops not inside an earlier top's subtree
  walked.reserve(tops.size());
  std::size_t marked = everything ? s.nodes.size() : 0;
  for (Node* top : tops) {
    // Either the whole tree goes and needs no walk, or this top lies inside an earlier one or is
    // being removed by a call still running. Skipping it keeps an item from being listed twice.
    if (everything || top->deleting) continue;
    walked.push_back(top);
    walk(top, [&](Node* n) {
      n->deleting = true;
      ++marked;
      if (told) ids.push_back(n->id);
    });
  }
  if (marked == 0) return false;
  // Some items stay and nobody is told: the ids are gathered now for erasing. This second walk has
  // to run before the tops are unlinked, since it follows the sibling links.
  if (!told && marked < s.nodes.size()) {
    ids.reserve(marked);
    for (Node* top : walked) walk(top, [&](Node* n) { ids.push_back(n->id); });
  }
  if (s.editing) {
    Node* edited = find_id(s, s.editing);
    if (edited && (everything || edited->deleting)) {
      // The edit is cancelled while its item can still be found, so that the parent gets its
      // TVN_ENDLABELEDIT for a known item.
      end_edit(hwnd, s, true);
      if (!alive(hwnd, &s)) return true;
    }
  }
  if (s.caret && (everything || s.caret->deleting)) s.caret = nullptr;
  if (s.drop && (everything || s.drop->deleting)) s.drop = nullptr;
  if (s.pressed) {
    Node* pressed = find_id(s, s.pressed);
    if (pressed && (everything || pressed->deleting)) s.pressed = 0;
  }
  // Comes after the walks, which need the links, and before the notifications, so that the parent
  // no longer meets these items when it enumerates the tree. A top that an outer call has already
  // unlinked has no siblings and is not its parent's first, and is left alone.
  for (Node* top : tops)
    if (top->deleting && (top->prev || top->next || top->parent->first == top)) unlink(top);
  for (std::size_t k = 0; told && k < ids.size(); ++k) {
    if (k + 4 < ids.size()) s.nodes.request(ids[k + 4]);
    const uintptr_t id = ids[k];
    // Looked up by id because the handler of an earlier notification may have led to its removal.
    // The nodes stay in the table during this loop, so the parent can still ask about an item it
    // is told of.
    Node* cur = find_id(s, id);
    if (!cur) continue;
    NMTREEVIEWA nm{};
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = handle_of(cur);
    nm.itemOld.lParam = cur->param;
    notify(s.parent, hwnd, TVN_DELETEITEMA, &nm.hdr);
    if (!alive(hwnd, &s)) return true;
  }
  // Nothing but marked items are left, so the table is emptied in one step. An item inserted by a
  // handler makes the numbers differ, and then the ids are erased singly and the new item stays.
  if (marked == s.nodes.size()) {
    s.nodes.clear();
  } else {
    for (uintptr_t id : ids) s.nodes.erase(id);
  }
  clamp_top(hwnd, s);
  redraw(hwnd);
  return true;
}

void remove_subtree(HWND hwnd, TreeState& s, Node* n) { remove_subtrees(hwnd, s, {n}, 1); }

// Every item, in one pass; items the parent inserts meanwhile go as well.
void remove_all(HWND hwnd, TreeState& s) {
  std::vector<Node*> tops;
  // The tops are gathered again in each round, because handlers of TVN_DELETEITEM may insert
  // items. It ends too when a call finds nothing left to remove or the window is gone.
  while (s.root.first) {
    tops.clear();
    for (Node* n = s.root.first; n; n = n->next) tops.push_back(n);
    if (!remove_subtrees(hwnd, s, tops, s.nodes.size()) || !alive(hwnd, &s)) return;
  }
  s.top = 0;
}

// Sorts the children of `parent` with `less`, and theirs when `recurse`.
template <class Less>
void sort_children(Node* parent, bool recurse, Less less) {
  std::vector<Node*> kids;
  for (Node* c = parent->first; c; c = c->next) kids.push_back(c);
  safe_stable_sort(kids, less);
  parent->first = parent->last = nullptr;
  for (Node* c : kids) link(parent, parent->last, c);
  if (recurse)
    for (Node* c : kids) sort_children(c, true, less);
}

HTREEITEM insert(HWND hwnd, TreeState& s, const TVINSERTSTRUCTA& is) {
  Node* parent = (!is.hParent || is.hParent == TVI_ROOT) ? &s.root : find(s, is.hParent);
  if (!parent || parent->deleting) return nullptr;
  // Taken for good even if the insertion fails further down, so a number does not come back for
  // another item.
  const uintptr_t new_id = g_next_item.fetch_add(1);
  // The node is in the table but not yet linked into the tree. The ways out below that refuse the
  // item while the window lives have to erase it again.
  Node* n = s.nodes.emplace(new_id);
  const TVITEMA& item = is.item;
  Looks& l = looks(*n);
  if (item.mask & TVIF_TEXT) {
    if (item.pszText == LPSTR_TEXTCALLBACKA) n->text_callback = true;
    else if (item.pszText) l.set_text(item.pszText);
  }
  if (item.mask & TVIF_IMAGE) l.image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) l.selected_image = item.iSelectedImage;
  if (item.mask & TVIF_PARAM) n->param = item.lParam;
  // Being selected or drop-highlighted goes with s.caret and s.drop, so these two bits cannot be
  // brought in by an insertion.
  if (item.mask & TVIF_STATE) n->state = item.state & item.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
  if (item.mask & TVIF_CHILDREN) {
    l.children = item.cChildren;
    n->children_given = true;
  }
  n->parent = parent;  // for a text callback asked for while sorting
  const uintptr_t id = n->id;
  // The sorted insertion may ask the parent for texts, and its handler may delete the parent item;
  // 0 stands for the root, which is not in the table.
  const uintptr_t parent_id = parent == &s.root ? 0 : parent->id;
  Node* after = nullptr;
  // TVI_ROOT as the insert-after item stands for TVI_FIRST.
  if (is.hInsertAfter == TVI_FIRST || is.hInsertAfter == TVI_ROOT) {
    after = nullptr;
  } else if (is.hInsertAfter == TVI_SORT) {
    const std::string key = text_of(hwnd, s, *n);
    if (!alive(hwnd, &s)) return nullptr;
    std::vector<uintptr_t> siblings;
    for (Node* c = parent->first; c; c = c->next) siblings.push_back(c->id);
    uintptr_t after_id = 0;
    for (uintptr_t sid : siblings) {
      Node* c = find_id(s, sid);
      if (!c) continue;
      const std::string other = text_of(hwnd, s, *c);
      if (!alive(hwnd, &s)) return nullptr;
      // Stops at the first sibling that sorts after the new text, which puts the item behind its
      // equals: "b" among "a", "b" and "c" goes after the existing "b". This takes the siblings to
      // be sorted already.
      if (compare_text(key, other) < 0) break;
      after_id = sid;
    }
    n = find_id(s, id);
    parent = parent_id ? find_id(s, parent_id) : &s.root;
    if (!n) return nullptr;
    // The parent item went away while texts were asked for, so the half-made item is erased again.
    if (!parent || parent->deleting) {
      s.nodes.erase(id);
      return nullptr;
    }
    after = after_id ? find_id(s, after_id) : nullptr;
    if (after && after->parent != parent) after = parent->last;
  } else if (is.hInsertAfter == TVI_LAST || !is.hInsertAfter) {
    after = parent->last;
  } else {
    after = find(s, is.hInsertAfter);
    if (!after || after->deleting) {
      s.nodes.erase(id);
      return nullptr;
    }
    // An insert-after item under another parent cannot serve as neighbour; the item is appended to
    // the children instead.
    if (after->parent != parent) after = parent->last;
  }
  link(parent, after, n);
  redraw(hwnd);
  return handle_of(n);
}

BOOL get_item(HWND hwnd, TreeState& s, TVITEMA* item) {
  if (!item) return FALSE;
  Node* n = find(s, item->hItem);
  if (!n) return FALSE;
  const uintptr_t id = n->id;
  // Gathers the fields that are both wanted by the caller and left to the callback, so that a
  // single TVN_GETDISPINFO answers for all of them.
  UINT ask = 0;
  const Looks& l = looks(*n);
  if ((item->mask & TVIF_TEXT) && n->text_callback) ask |= TVIF_TEXT;
  if ((item->mask & TVIF_IMAGE) && l.image == I_IMAGECALLBACK) ask |= TVIF_IMAGE;
  if ((item->mask & TVIF_SELECTEDIMAGE) && l.selected_image == I_IMAGECALLBACK) ask |= TVIF_SELECTEDIMAGE;
  if ((item->mask & TVIF_CHILDREN) && n->children_given && l.children == I_CHILDRENCALLBACK) ask |= TVIF_CHILDREN;
  // The values are copied out before the notification, because the handler may change or delete
  // the item. dispinfo() then overwrites just the fields it was asked for.
  std::string text = (item->mask & TVIF_TEXT) ? std::string(l.text()) : std::string();
  int image = l.image, selected = l.selected_image, children = l.children;
  if (ask) {
    dispinfo(hwnd, s, *n, ask, &text, &image, &selected, &children);
    if (!alive(hwnd, &s) || !(n = find_id(s, id))) return FALSE;
  }
  if (item->mask & TVIF_TEXT) copy_out(text, item->pszText, item->cchTextMax);
  if (item->mask & TVIF_IMAGE) item->iImage = image;
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = selected;
  if (item->mask & TVIF_PARAM) item->lParam = n->param;
  if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
  // Tells whether there are children, not how many: an item with real ones reports 1 whatever
  // count was given for it.
  if (item->mask & TVIF_CHILDREN) item->cChildren = n->first ? 1 : (n->children_given ? children : 0);
  return TRUE;
}

BOOL set_item(HWND hwnd, TreeState& s, const TVITEMA* item) {
  if (!item) return FALSE;
  Node* n = find(s, item->hItem);
  if (!n) return FALSE;
  Looks& l = looks(*n);
  if (item->mask & TVIF_TEXT) {
    n->text_callback = item->pszText == LPSTR_TEXTCALLBACKA;
    l.set_text((!n->text_callback && item->pszText) ? item->pszText : "");
  }
  if (item->mask & TVIF_IMAGE) l.image = item->iImage;
  if (item->mask & TVIF_SELECTEDIMAGE) l.selected_image = item->iSelectedImage;
  if (item->mask & TVIF_PARAM) n->param = item->lParam;
  // Bits outside stateMask keep their value: state 0x30 with mask 0x10 and a new state of 0
  // becomes 0x20.
  if (item->mask & TVIF_STATE) n->state = (n->state & ~item->stateMask) | (item->state & item->stateMask);
  if (item->mask & TVIF_CHILDREN) {
    l.children = item->cChildren;
    n->children_given = true;
  }
  // The item data is not drawn: setting only it (as emptying a tree item by item does) repaints nothing.
  if (item->mask & ~(TVIF_HANDLE | TVIF_PARAM)) redraw(hwnd);
  return TRUE;
}

// Opens an EDIT child over the label. The steps before it, ending another edit, expanding
// ancestors and asking for the text, may all run the parent's code, so the item is found again by
// id after them. Returns null when the parent refuses or the item or window goes away.
HWND edit_label(HWND hwnd, TreeState& s, Node* n) {
  if (!n) return nullptr;
  if (s.editing) {
    end_edit(hwnd, s, false);
    if (!alive(hwnd, &s)) return nullptr;
  }
  const uintptr_t id = n->id;
  ensure_visible(hwnd, s, n);
  if (!alive(hwnd, &s) || !(n = find_id(s, id))) return nullptr;
  std::string text = text_of(hwnd, s, *n);
  if (!alive(hwnd, &s) || !(n = find_id(s, id))) return nullptr;
  RECT r{};
  item_rect(hwnd, s, *n, true, r);
  RECT client;
  GetClientRect(hwnd, &client);
  // The box is at least 16 pixels wider than the label, and widened to 100 where the client area
  // has room: a label from 38 to 80 in a client 300 wide gives a right edge of max(96, 138) = 138.
  r.right = std::max<LONG>(r.right + 16, std::min<LONG>(client.right, r.left + 100));
  // Created without WS_VISIBLE, so nothing appears on screen unless the parent agrees to the edit.
  HWND edit = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, r.left - 2,
                              r.top, r.right - r.left + 4, r.bottom - r.top, hwnd, nullptr, nullptr, nullptr);
  if (!edit || !alive(hwnd, &s)) return nullptr;
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  // Set before TVN_BEGINLABELEDIT, so that the parent can get the control with TVM_GETEDITCONTROL
  // in its handler, for instance to limit the text.
  s.edit = edit;
  s.editing = id;
  NMTVDISPINFOA di{};
  di.item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;
  di.item.hItem = handle_of(n);
  di.item.state = n->state;
  di.item.lParam = n->param;
  di.item.pszText = text.data();
  di.item.cchTextMax = static_cast<int>(text.size() + 1);
  const LRESULT refused = notify(s.parent, hwnd, TVN_BEGINLABELEDITA, &di.hdr);
  if (!alive(hwnd, &s)) return nullptr;
  // A nonzero answer refuses the edit. The handler may also have ended this edit, begun another or
  // deleted the item, and s.edit is reset below just when it is still this control.
  if (refused || s.edit != edit || !find_id(s, id)) {
    if (s.edit == edit) {
      s.edit = nullptr;
      s.editing = 0;
    }
    if (IsWindow(edit)) DestroyWindow(edit);
    return nullptr;
  }
  if (EditState* es = state_of<EditState>(edit)) es->label_owner = hwnd;
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  return edit;
}

// Closes the label edit, and stores the new text when it was not cancelled and the parent accepts
// it with a nonzero answer. The text is read before the parent is told, as its handler may destroy
// the control.
void end_edit(HWND hwnd, TreeState& s, bool cancel) {
  if (!s.editing) return;
  HWND edit = s.edit;
  const uintptr_t id = s.editing;
  // Cleared before any message goes out: taking the focus from the control or destroying it can
  // lead back here, and the second call then returns at once.
  s.edit = nullptr;
  s.editing = 0;
  if (EditState* es = edit ? state_of<EditState>(edit) : nullptr) es->label_owner = nullptr;
  std::string text;
  if (edit && IsWindow(edit)) {
    const int n = GetWindowTextLengthA(edit);
    text.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(std::max(GetWindowTextA(edit, text.data(), n + 1), 0)));
  }
  if (Node* n = find_id(s, id)) {
    NMTVDISPINFOA di{};
    di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    di.item.hItem = handle_of(n);
    di.item.lParam = n->param;
    di.item.state = n->state;
    // A null text is how the parent learns that the edit was cancelled.
    di.item.pszText = cancel ? nullptr : text.data();
    di.item.cchTextMax = cancel ? 0 : static_cast<int>(text.size() + 1);
    const LRESULT accept = notify(s.parent, hwnd, TVN_ENDLABELEDITA, &di.hdr);
    if (alive(hwnd, &s) && !cancel && accept) {
      if (Node* again = find_id(s, id)) {
        // The tree holds no text of its own for such an item, so the parent gets the new one
        // through TVN_SETDISPINFO and is asked for it at the next drawing.
        if (again->text_callback) {
          NMTVDISPINFOA set{};
          set.item.mask = TVIF_TEXT;
          set.item.hItem = handle_of(again);
          set.item.lParam = again->param;
          set.item.pszText = text.data();
          set.item.cchTextMax = static_cast<int>(text.size() + 1);
          notify(s.parent, hwnd, TVN_SETDISPINFOA, &set.hdr);
        } else {
          looks(*again).set_text(text);
        }
        redraw(hwnd);
      }
    }
  }
  if (edit && IsWindow(edit)) {
    // The focus goes back to the tree before the control that holds it is destroyed, so the
    // keyboard stays with the tree.
    if (GetFocus() == edit && IsWindow(hwnd)) SetFocus(hwnd);
    DestroyWindow(edit);
  }
}

Node* next_by_letter(HWND hwnd, TreeState& s, char c) {
  const int count = shown_count(s);
  if (!count) return nullptr;
  const int from = s.caret ? row_of(s, s.caret) : -1;
  const char key[2] = {c, 0};
  for (int k = 1; k <= count; ++k) {
    // Begins with the row after the caret, wraps around and comes to the caret's own row last.
    // With 5 rows and the caret on row 3 the order is 4, 0, 1, 2, 3; without a shown caret, from
    // is -1 and the search begins at row 0.
    Node* n = node_at_row(s, (from + k + count) % count);
    if (!n) continue;
    const uintptr_t id = n->id;
    const std::string text = text_of(hwnd, s, *n);
    if (!alive(hwnd, &s)) return nullptr;
    if (starts_with_ignoring_case(text, key)) return find_id(s, id);
  }
  return nullptr;
}

// Keys that move work out a target, selected at the end as a change by keyboard; keys that expand,
// collapse, edit or report return directly. A null target, as on the last row with VK_DOWN,
// changes nothing.
void on_key(HWND hwnd, TreeState& s, WPARAM vk) {
  const int page = std::max(1, page_rows(hwnd, s));
  Node* c = s.caret;
  Node* to = nullptr;
  switch (vk) {
    case VK_UP: to = c ? prev_shown(s, c) : s.root.first; break;
    case VK_DOWN: to = c ? next_shown(s, c) : s.root.first; break;
    case VK_HOME: to = s.root.first; break;
    case VK_END: to = last_shown(s); break;
    case VK_PRIOR:
      to = node_at_row(s, std::max(0, (c ? row_of(s, c) : 0) - page));
      break;
    case VK_NEXT:
      // In an empty tree the smaller value is -1, for which node_at_row() gives null.
      to = node_at_row(s, std::min(shown_count(s) - 1, (c ? row_of(s, c) : 0) + page));
      break;
    case VK_LEFT:
    case VK_BACK:
      if (!c) return;
      // VK_LEFT first collapses an open item and goes to the parent on the next press; VK_BACK
      // goes to the parent at once. A top-level item has no parent to go to.
      if (vk == VK_LEFT && expanded(c) && c->first) {
        expand(hwnd, s, c, TVE_COLLAPSE, true);
        return;
      }
      to = is_top(s, c) ? nullptr : c->parent;
      break;
    case VK_RIGHT:
      if (!c) return;
      // The first press opens the item, the next one moves to its first child. For an item without
      // children, expand() does nothing and the caret stays.
      if (!expanded(c)) {
        expand(hwnd, s, c, TVE_EXPAND, true);
        return;
      }
      to = c->first;
      break;
    case VK_ADD:
      if (c) expand(hwnd, s, c, TVE_EXPAND, true);
      return;
    case VK_SUBTRACT:
      if (c) expand(hwnd, s, c, TVE_COLLAPSE, true);
      return;
    case VK_F2:
      if (c && (style_of(hwnd) & TVS_EDITLABELS)) edit_label(hwnd, s, c);
      return;
    case VK_RETURN:
      notify_code(s.parent, hwnd, NM_RETURN);
      return;
    default:
      return;
  }
  if (to) select(hwnd, s, to, TVC_BYKEYBOARD);
}

void paint(HWND hwnd, TreeState& s, HDC dc) {
  if (!kDrawing || !dc) return;
  Painter p(dc, s.font);
  RECT client;
  GetClientRect(hwnd, &client);
  p.fill(client, s.back != CLR_INVALID ? s.back : GetSysColor(COLOR_WINDOW));
  const int h = row_height(hwnd, s);
  const DWORD st = style_of(hwnd);
  int row = 0;
  // Walks from the very first row, since a row's number is known just by counting, and starts to
  // draw at s.top. It stops at the first row below the client area.
  for (Node* n = s.root.first; n; n = next_shown(s, n), ++row) {
    if (row < s.top) continue;
    const int y = (row - s.top) * h;
    if (y >= client.bottom) break;
    const uintptr_t id = n->id;
    const RowGeometry g = geometry(hwnd, s, *n);
    // Measuring the label may have asked the parent for the text, so n is found again by its id
    // before it is used; the image and text requests below need the same.
    if (!alive(hwnd, &s) || !(n = find_id(s, id))) return;
    if ((st & TVS_HASBUTTONS) && n->first) {
      // Centres a box of 9 by 9 pixels in the button column: with an indent of 19 and a column at
      // 0 it runs from 5 to 14. The bar makes a minus, and the stem added for a collapsed item
      // turns it into a plus.
      RECT box{g.button_left + static_cast<int>(s.indent) / 2 - 4, y + h / 2 - 4, 0, 0};
      box.right = box.left + 9;
      box.bottom = box.top + 9;
      p.frame(box, GetSysColor(COLOR_BTNSHADOW));
      RECT bar{box.left + 2, box.top + 4, box.right - 2, box.top + 5};
      p.fill(bar, GetSysColor(COLOR_WINDOWTEXT));
      if (!expanded(n)) {
        RECT stem{box.left + 4, box.top + 2, box.left + 5, box.bottom - 2};
        p.fill(stem, GetSysColor(COLOR_WINDOWTEXT));
      }
    }
    // The caret is highlighted while the tree has the focus, or without it under
    // TVS_SHOWSELALWAYS; the drop target is highlighted regardless of the focus.
    const bool selected = (n == s.caret && (s.focused || (st & TVS_SHOWSELALWAYS))) || n == s.drop;
    if (s.normal) {
      int image = (n == s.caret) ? looks(*n).selected_image : looks(*n).image;
      if (image == I_IMAGECALLBACK)
        dispinfo(hwnd, s, *n, n == s.caret ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, nullptr,
                 n == s.caret ? nullptr : &image, n == s.caret ? &image : nullptr, nullptr);
      if (!alive(hwnd, &s) || !(n = find_id(s, id))) return;
      ImageList_Draw(s.normal, image, dc, g.image_left, y, ILD_TRANSPARENT | (n->state & TVIS_OVERLAYMASK));
    }
    const std::string text = text_of(hwnd, s, *n);
    if (!alive(hwnd, &s) || !(n = find_id(s, id))) return;
    RECT label{g.label_left, y, g.label_right, y + h};
    if (selected) p.fill(label, GetSysColor(COLOR_HIGHLIGHT));
    const COLORREF fg = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                 : (s.fore != CLR_INVALID ? s.fore : GetSysColor(COLOR_WINDOWTEXT));
    p.text(label.left + 2, y + 1, text, label, fg, CLR_INVALID);
    if (n == s.caret && s.focused) p.focus_rect(label);
  }
}

POINT point_of(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

LRESULT handle(HWND hwnd, TreeState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TVM_INSERTITEMA: {
      const auto* is = reinterpret_cast<const TVINSERTSTRUCTA*>(lp);
      return is ? reinterpret_cast<LRESULT>(insert(hwnd, s, *is)) : 0;
    }
    case TVM_DELETEITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lp);
      if (!h || h == TVI_ROOT) {
        remove_all(hwnd, s);
        return TRUE;
      }
      Node* n = find(s, h);
      if (!n) return FALSE;
      remove_subtree(hwnd, s, n);
      return TRUE;
    }
    case TVM_EXPAND:
      return expand(hwnd, s, find(s, reinterpret_cast<HTREEITEM>(lp)), static_cast<UINT>(wp), false) ? TRUE : FALSE;
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      HTREEITEM h;
      // The caller's rectangle carries the item handle in its first bytes and receives the result.
      // The handle is copied out by memcpy, because the memory is typed as a RECT.
      std::memcpy(&h, r, sizeof h);
      Node* n = find(s, h);
      return (n && item_rect(hwnd, s, *n, wp != 0, *r)) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s.nodes.size());
    case TVM_GETINDENT:
      return static_cast<LRESULT>(s.indent);
    case TVM_SETINDENT:
      s.indent = std::max<UINT>(static_cast<UINT>(wp), 4);
      redraw(hwnd);
      return 0;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wp == TVSIL_STATE ? s.state_images : wp == TVSIL_NORMAL ? s.normal : nullptr);
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = wp == TVSIL_STATE ? &s.state_images : wp == TVSIL_NORMAL ? &s.normal : nullptr;
      if (!slot) return 0;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      redraw(hwnd);
      // The former list goes back to the caller; the tree destroys neither it nor the new one.
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lp);
      Node* n = find(s, h);
      switch (wp & 0x0F) {
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(handle_of(s.root.first));
        case TVGN_NEXT: return reinterpret_cast<LRESULT>(n ? handle_of(n->next) : nullptr);
        case TVGN_PREVIOUS: return reinterpret_cast<LRESULT>(n ? handle_of(n->prev) : nullptr);
        // The parent of a top-level item is the internal root, which is not given out as an item.
        case TVGN_PARENT: return reinterpret_cast<LRESULT>(n && !is_top(s, n) ? handle_of(n->parent) : nullptr);
        case TVGN_CHILD:
          if (!h || h == TVI_ROOT) return reinterpret_cast<LRESULT>(handle_of(s.root.first));
          return reinterpret_cast<LRESULT>(n ? handle_of(n->first) : nullptr);
        case TVGN_FIRSTVISIBLE: return reinterpret_cast<LRESULT>(handle_of(node_at_row(s, s.top)));
        case TVGN_NEXTVISIBLE:
          return reinterpret_cast<LRESULT>(n && shown(s, n) ? handle_of(next_shown(s, n)) : nullptr);
        case TVGN_PREVIOUSVISIBLE:
          return reinterpret_cast<LRESULT>(n && shown(s, n) ? handle_of(prev_shown(s, n)) : nullptr);
        case TVGN_DROPHILITE: return reinterpret_cast<LRESULT>(handle_of(s.drop));
        case TVGN_CARET: return reinterpret_cast<LRESULT>(handle_of(s.caret));
        case TVGN_LASTVISIBLE: return reinterpret_cast<LRESULT>(handle_of(last_shown(s)));
        default: return 0;
      }
    }
    case TVM_SELECTITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lp);
      Node* n = find(s, h);
      // A handle that names no item fails, whereas a null handle goes on and clears the selection
      // or the drop highlight.
      if (h && !n) return FALSE;
      switch (wp & 0x0F) {
        case TVGN_CARET:
          return select(hwnd, s, n, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          if (s.drop) s.drop->state &= ~TVIS_DROPHILITED;
          s.drop = n;
          if (n) n->state |= TVIS_DROPHILITED;
          redraw(hwnd);
          return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!n) return FALSE;
          ensure_visible(hwnd, s, n);
          if (!alive(hwnd, &s) || !(n = find(s, h))) return FALSE;
          // ensure_visible() stops as soon as the row is on the page, so top is set to the row
          // itself. Near the end of the tree clamp_top() takes it back to keep the page full.
          s.top = std::max(0, row_of(s, n));
          clamp_top(hwnd, s);
          redraw(hwnd);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case TVM_GETITEMA:
      return get_item(hwnd, s, reinterpret_cast<TVITEMA*>(lp));
    case TVM_SETITEMA:
      return set_item(hwnd, s, reinterpret_cast<const TVITEMA*>(lp));
    case TVM_GETITEMSTATE: {
      Node* n = find(s, reinterpret_cast<HTREEITEM>(wp));
      return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(lp)) : 0;
    }
    case TVM_EDITLABELA:
      return reinterpret_cast<LRESULT>(edit_label(hwnd, s, find(s, reinterpret_cast<HTREEITEM>(lp))));
    case TVM_GETEDITCONTROL:
      return reinterpret_cast<LRESULT>(s.edit);
    case TVM_ENDEDITLABELNOW:
      if (!s.editing) return FALSE;
      end_edit(hwnd, s, wp != 0);
      return TRUE;
    case TVM_GETVISIBLECOUNT:
      return page_rows(hwnd, s);
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!ht) return 0;
      ht->hItem = handle_of(hit_test(hwnd, s, ht->pt, ht->flags));
      return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_CREATEDRAGIMAGE:
      return 0;
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      const TVSORTCB* cb = msg == TVM_SORTCHILDRENCB ? reinterpret_cast<const TVSORTCB*>(lp) : nullptr;
      if (msg == TVM_SORTCHILDRENCB && (!cb || !cb->lpfnCompare)) return FALSE;
      const HTREEITEM h = cb ? cb->hParent : reinterpret_cast<HTREEITEM>(lp);
      Node* parent = (!h || h == TVI_ROOT) ? &s.root : find(s, h);
      if (!parent) return FALSE;
      if (cb) {
        sort_children(parent, wp != 0, [cb](const Node* a, const Node* b) {
          return cb->lpfnCompare(a->param, b->param, cb->lParam) < 0;
        });
      } else {
        // Texts first (callbacks asked once each), then a sort that sends nothing.
        std::unordered_map<const Node*, std::string> texts;
        std::vector<uintptr_t> ids;
        std::vector<Node*> stack{parent};
        // Lists the children to be sorted, and with a nonzero wp all descendants. Ids are kept
        // instead of nodes, because asking for the texts lets the parent delete items.
        while (!stack.empty()) {
          Node* cur = stack.back();
          stack.pop_back();
          for (Node* c = cur->first; c; c = c->next) {
            ids.push_back(c->id);
            if (wp) stack.push_back(c);
          }
        }
        for (uintptr_t id : ids) {
          Node* c = find_id(s, id);
          if (!c) continue;
          std::string text = text_of(hwnd, s, *c);
          if (!alive(hwnd, &s)) return FALSE;
          if ((c = find_id(s, id))) texts[c] = std::move(text);
        }
        // The item whose children are sorted may itself have been deleted while the texts were
        // asked for.
        parent = (!h || h == TVI_ROOT) ? &s.root : find(s, h);
        if (!parent) return FALSE;
        sort_children(parent, wp != 0,
                      [&texts](const Node* a, const Node* b) { return compare_text(texts[a], texts[b]) < 0; });
      }
      redraw(hwnd);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = find(s, reinterpret_cast<HTREEITEM>(lp));
      return n && ensure_visible(hwnd, s, n) ? TRUE : FALSE;
    }
    case TVM_SETITEMHEIGHT: {
      const int old = row_height(hwnd, s);
      const auto h = static_cast<int>(static_cast<INT_PTR>(wp));
      // A height of zero or less, such as the usual -1, goes back to the height reckoned from font
      // and images.
      s.item_height = h <= 0 ? 0 : h;
      redraw(hwnd);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return row_height(hwnd, s);
    case TVM_SETBKCOLOR: {
      const COLORREF old = s.back;
      s.back = static_cast<COLORREF>(lp);
      redraw(hwnd);
      // CLR_INVALID stands for the system colour. As an unsigned 32-bit value it would widen to a
      // large positive LRESULT, so -1 is returned explicitly.
      return old == CLR_INVALID ? -1 : static_cast<LRESULT>(old);
    }
    case TVM_GETBKCOLOR:
      return s.back == CLR_INVALID ? -1 : static_cast<LRESULT>(s.back);
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = s.fore;
      s.fore = static_cast<COLORREF>(lp);
      redraw(hwnd);
      return old == CLR_INVALID ? -1 : static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR:
      return s.fore == CLR_INVALID ? -1 : static_cast<LRESULT>(s.fore);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!alive(hwnd, &s)) return 0;
      UINT flags = 0;
      Node* n = hit_test(hwnd, s, point_of(lp), flags);
      // A press on the button toggles the item right away and starts neither a click nor a drag.
      if (msg == WM_LBUTTONDOWN && n && (flags & TVHT_ONITEMBUTTON)) {
        expand(hwnd, s, n, TVE_TOGGLE, true);
        return 0;
      }
      // A press beside an item leaves 0 here: its release still sends NM_CLICK or NM_RCLICK, but
      // selects and drags nothing.
      s.pressed = (n && (flags & TVHT_ONITEM)) ? n->id : 0;
      s.pressed_right = msg == WM_RBUTTONDOWN;
      s.press_pending = true;
      s.press_at = point_of(lp);
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s.press_pending || !(wp & (MK_LBUTTON | MK_RBUTTON))) return 0;
      const POINT pt = point_of(lp);
      if (!past_drag_threshold(s.press_at, pt)) return 0;
      // Cleared once the mouse has gone past the drag threshold, so that a press starts one drag
      // at most and its release is no longer a click.
      s.press_pending = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      Node* n = find_id(s, s.pressed);
      if (n && !(style_of(hwnd) & TVS_DISABLEDRAGDROP))
        notify_tree(hwnd, s, s.pressed_right ? TVN_BEGINRDRAGA : TVN_BEGINDRAGA, TVC_BYMOUSE, nullptr, n, s.press_at);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // Read before the capture is released, and true just when the button that went down is the
      // one coming up.
      const bool was_pending = s.press_pending && s.pressed_right == (msg == WM_RBUTTONUP);
      s.press_pending = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!was_pending || !alive(hwnd, &s)) return 0;
      const uintptr_t id = s.pressed;
      if (msg == WM_LBUTTONUP) {
        // A nonzero answer from the parent keeps the click from selecting the item.
        if (notify_code(s.parent, hwnd, NM_CLICK)) return 0;
        if (!alive(hwnd, &s)) return 0;
        if (Node* n = find_id(s, id)) select(hwnd, s, n, TVC_BYMOUSE);
        return 0;
      }
      Node* before = s.drop;
      // Remembered as an id, since the handlers of NM_RCLICK and WM_CONTEXTMENU may delete the
      // item whose highlight is to be put back.
      const uintptr_t before_id = before ? before->id : 0;
      if (Node* n = find_id(s, id)) handle(hwnd, s, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(handle_of(n)));
      const LRESULT handled = notify_code(s.parent, hwnd, NM_RCLICK);
      if (!alive(hwnd, &s)) return 0;
      if (!handled) {
        POINT screen = point_of(lp);
        ClientToScreen(hwnd, &screen);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
        if (!alive(hwnd, &s)) return 0;
      }
      Node* restore = before_id ? find_id(s, before_id) : nullptr;
      handle(hwnd, s, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(handle_of(restore)));
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      UINT flags = 0;
      Node* n = hit_test(hwnd, s, point_of(lp), flags);
      const uintptr_t id = n ? n->id : 0;
      if (notify_code(s.parent, hwnd, NM_DBLCLK)) return 0;
      if (!alive(hwnd, &s)) return 0;
      if (id && (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) expand(hwnd, s, find_id(s, id), TVE_TOGGLE, true);
      return 0;
    }
    case WM_RBUTTONDBLCLK:
      notify_code(s.parent, hwnd, NM_RDBLCLK);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse, so the release will not come here and the press is given
      // up.
      if (reinterpret_cast<HWND>(lp) != hwnd) s.press_pending = false;
      return 0;
    case WM_CONTEXTMENU:
      // DefWindowProcA passes the message on to the parent window, which can then show its menu.
      break;
    case WM_KEYDOWN: {
      NMTVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wp);
      kd.flags = 0;
      const LRESULT r = notify(s.parent, hwnd, TVN_KEYDOWN, &kd.hdr);
      if (!alive(hwnd, &s)) return 0;
      s.suppress_char = r != 0;
      // The key takes effect whatever the parent answered; the answer just decides about the
      // character that follows.
      on_key(hwnd, s, wp);
      return 0;
    }
    case WM_CHAR: {
      if (s.suppress_char || wp < 0x20) return 0;
      if (Node* n = next_by_letter(hwnd, s, static_cast<char>(wp))) select(hwnd, s, n, TVC_BYKEYBOARD);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s.focused = true;
      redraw(hwnd);
      notify_code(s.parent, hwnd, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      redraw(hwnd);
      notify_code(s.parent, hwnd, NM_KILLFOCUS);
      return 0;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
      clamp_top(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      s.top = msg == WM_MOUSEWHEEL ? s.top + wheel_rows(wp)
                                   : scrolled_top(wp, s.top, std::max(1, page_rows(hwnd, s)), shown_count(s));
      clamp_top(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_COMMAND:
      return 0;  // the label edit's notifications
    case WM_DESTROY:
      // Done while the state still exists, so that the parent hears of each item through
      // TVN_DELETEITEM and can release what the item data refers to.
      remove_all(hwnd, s);
      return 0;
    case WM_PAINT:
      if (s.bar_stale && !(style_of(hwnd) & TVS_NOSCROLL)) {
        // Cleared before the bar is set, because a bar that appears or vanishes resizes the client
        // area, and the WM_SIZE that follows may mark it stale again; clearing afterwards would
        // lose that.
        s.bar_stale = false;
        clamp_top(hwnd, s);
        set_row_bar(hwnd, s.top, page_rows(hwnd, s), shown_count(s));
        if (!alive(hwnd, &s)) return 0;
      }
      [[fallthrough]];
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK treeview_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<TreeState>(hwnd, msg, wp, lp, parented_state<TreeState>, handle);
}

}  // namespace qv::user::controls

// Calls visit for an item and, with bSubtree, for all items below it, parents before their
// children, without sending messages. The visitor gets the address of the item data and may change
// it in place. It must not insert or delete items, since the walk goes on from the node just
// visited.
BOOL qv_TreeView_VisitItemData(HWND hwnd, HTREEITEM hItem, BOOL bSubtree, qv_PFNTVVISITDATA visit, void* context) {
  using namespace qv::user::controls;
  auto* s = state_of<TreeState>(hwnd);
  // The tree's state has no lock, so a call from a thread other than the window's own is refused.
  if (!s || !visit || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return FALSE;
  Node* start = find(*s, hItem);
  if (!start) return FALSE;
  // A top-level item is reported with a null parent. The loop below needs no such test, because
  // the items there have the start item or one of its descendants as parent.
  auto parent_of = [s](const Node* n) { return n->parent == &s->root ? nullptr : handle_of(n->parent); };
  visit(handle_of(start), parent_of(start), &start->param, context);
  if (!bSubtree || !start->first) return TRUE;
  // Down to the first child, on to the next sibling, else up to the nearest ancestor's next
  // sibling below the start.
  for (Node* n = start->first; n;) {
    request_ahead(n);
    visit(handle_of(n), handle_of(n->parent), &n->param, context);
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != start && !n->next) n = n->parent;
    n = n == start ? nullptr : n->next;
  }
  return TRUE;
}
