// The common controls: image lists, tree view (SysTreeView32), list view (SysListView32),
// header (SysHeader32), toolbar (ToolbarWindow32), tooltips (tooltips_class32), progress bar
// (msctls_progress32), tab control (SysTabControl32), and InitCommonControls(Ex). ANSI forms only (TCHAR is char).
//
// Notifications reach the parent the control had when it was created (TB_SETPARENT changes a
// toolbar's), as WM_NOTIFY with the control id in wParam. Records keep the Windows field order
// and natural alignment, so records with pointers are larger on 64-bit; the key-down records are
// byte-packed as on Windows. Special item handles (TVI_ROOT, ...) lie at the top of the address
// space.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "user/controls.h"
#include "user/windows.h"

// ---- classes and initialisation ------------------------------------------------------------
#define WC_BUTTONA "Button"
#define WC_EDITA "Edit"
#define WC_STATICA "Static"
#define WC_LISTBOXA "ListBox"
#define WC_COMBOBOXA "ComboBox"
#define WC_TREEVIEWA "SysTreeView32"
#define WC_LISTVIEWA "SysListView32"
#define WC_HEADERA "SysHeader32"
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define PROGRESS_CLASSA "msctls_progress32"
// The names without a suffix stand for the A forms directly, so code written against the neutral
// names compiles to the char versions with no UNICODE switch.
#define WC_BUTTON WC_BUTTONA
#define WC_EDIT WC_EDITA
#define WC_STATIC WC_STATICA
#define WC_LISTBOX WC_LISTBOXA
#define WC_COMBOBOX WC_COMBOBOXA
#define WC_TREEVIEW WC_TREEVIEWA
#define WC_LISTVIEW WC_LISTVIEWA
#define WC_HEADER WC_HEADERA
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEA
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA
#define PROGRESS_CLASS PROGRESS_CLASSA
#define WC_TABCONTROLA "SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLA

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The union of the eight bits above it: 0x01 through 0x80 add up to 0xFF. The classes from 0x100
// on are not part of it.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

typedef struct tagINITCOMMONCONTROLSEX {
  // Set this to sizeof(INITCOMMONCONTROLSEX), 8 bytes for the two DWORDs, before the call; a
  // zeroed record is refused.
  DWORD dwSize;
  // A mask of ICC_ bits. As the initialisers register every class, the bits chosen here do not
  // narrow what becomes available.
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

// Both register every control class (qv_user_register_builtin_controls). The Ex form fails for
// a record whose dwSize is not its size.
void WINAPI InitCommonControls(void);
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// ---- shared codes --------------------------------------------------------------------------
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
// The value 3 contains both CCS_TOP (1) and CCS_NOMOVEY (2), so the low two bits must be compared
// as a whole; testing CCS_TOP alone is also true for a bottom bar.
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L

#define CCM_FIRST 0x2000
// Messages from CCM_FIRST on are shared by several control classes, unlike those counted from
// WM_USER; the progress bar takes this one under its own name, PBM_SETBKCOLOR.
#define CCM_SETBKCOLOR (CCM_FIRST + 1)

// Neither of these is a colour: a COLORREF built by RGB has a zero top byte, so a value with 0xFF
// there cannot clash with a real one. Compare with them before taking the colour apart.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

#define ODT_HEADER 100
#define ODT_TAB 101
#define ODT_LISTVIEW 102

// A marker in place of a text pointer, meaning that the parent supplies the text on request. Going
// through LONG_PTR widens -1 to the full pointer size, so it is all one bits on 32-bit and 64-bit.
// Compare a pszText with it before reading through the pointer.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
// -1 asks the parent for the image index when it is needed, whereas -2 below says that there is no
// image. Code that treats any negative index as "none" would lose the callback.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
#define I_CHILDRENCALLBACK (-1)

// Notification codes are unsigned and count down from zero, so they wrap: NM_CLICK is 0 - 2, or
// 0xFFFFFFFE. Compare them with the unsigned code in NMHDR, not with a negative number in a wider
// signed type.
#define NM_FIRST (0U - 0U)
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

// Each control class has its own stretch of codes below the common ones, which lets a parent
// switch on the code alone. LVN_FIRST is 0xFFFFFF9C, and list view codes run downwards from there.
#define LVN_FIRST (0U - 100U)
#define HDN_FIRST (0U - 300U)
#define TVN_FIRST (0U - 400U)
#define TTN_FIRST (0U - 520U)
#define TBN_FIRST (0U - 700U)

// ---- image lists ---------------------------------------------------------------------------
// An image list is a row of equal-sized images in one colour bitmap and, with ILC_MASK, a
// monochrome mask (1 bits are transparent). Handles are never reused; a destroyed or unknown
// handle makes every call fail.
struct _IMAGELIST;
// The struct is declared but not defined, so the handle can only be passed around, and the
// compiler rejects a mix-up with another handle type such as HTREEITEM.
typedef struct _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
// The colour values form a field in bits 1 to 7, not separate flags: each depth is its own number
// of bits, so 0x18 is 24 and also contains 0x10 and 0x08. Mask with 0xFE and compare; bit 0
// remains for ILC_MASK.
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
// Another name for the same bit, as are ILD_SELECTED and ILD_BLEND below, so a switch over these
// names would have duplicate cases.
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
// Bits 8 to 11 carry the number of an overlay image, not a flag: overlay 2 is 0x0200 in the draw
// style.
#define ILD_OVERLAYMASK 0x00000F00

#ifndef LR_DEFAULTCOLOR
// The guard tests only this one name, and the whole group stands or falls with it. A header that
// defines LR_DEFAULTCOLOR earlier has to define the rest of the LR_ values too.
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
#endif

// Describes where one image lies: the two bitmaps hold the images of the whole list, and rcImage
// is the part that belongs to the index asked for. The handles stay the list's property, so the
// caller must not delete them.
typedef struct _IMAGEINFO {
  HBITMAP hbmImage;
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  RECT rcImage;
} IMAGEINFO, *LPIMAGEINFO;

// cx and cy fix the size of each image. cInitial and cGrow are about room only: a new list holds
// no images until some are added.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
// Adds as many images as the bitmap is wide (whole images only); the mask bitmap, when given
// and the list has a mask, gives their masks. Returns the index of the first, or -1.
int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// The mask is made from the pixels of crMask, which turn black in the images.
int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Icons have no pixels here: an icon gives a transparent image. i = -1 appends.
int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
// Passes -1 as the index, which appends; the result is the new image's index. The macro takes no
// module or size, as the list already knows its image size.
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// Overwrites the image at an existing index, so the indices that items and buttons hold stay
// valid; removing and adding again would shift them.
BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
// i = -1 removes every image.
BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i);
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// The long form of ImageList_Draw: dx and dy choose how much of the image is drawn, and rgbBk and
// rgbFg give the colours for the background and for blending, where CLR_NONE and CLR_DEFAULT may
// stand in for a colour.
BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                             COLORREF rgbFg, UINT fStyle);
BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Changes the image size and removes every image.
BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
// The answer is the colour that was set before, so a caller can put it back. CLR_NONE means that
// images have no background colour of their own.
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);
BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);
// A bitmap resource (uType IMAGE_BITMAP only) cut into images cx wide, as tall as the bitmap;
// with crMask other than CLR_NONE the list has a mask made from that colour.
HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                                       UINT uFlags);
#define ImageList_LoadImage ImageList_LoadImageA
// Fixes the resource type to IMAGE_BITMAP and the load flags to 0. Pass CLR_NONE as crMask for a
// list without a mask.
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) \
  ImageList_LoadImageA(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)

// ---- tree view -----------------------------------------------------------------------------
struct _TREEITEM;
typedef struct _TREEITEM* HTREEITEM;

// These four are markers, not items. The cast widens the negative number, so in 32 bits they are
// 0xFFFF0000 to 0xFFFF0003, with TVI_ROOT the lowest. TVI_ROOT goes where a parent or item is
// expected; the other three go in hInsertAfter.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_RTLREADING 0x0040
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000

// These bits go in TVITEM.mask and say which fields count: on a set the fields to read, on a get
// the fields to fill. A field whose bit is missing is ignored even if it holds a value.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIF_INTEGRAL 0x0080
// Set by the parent in its answer to TVN_GETDISPINFO: the control then keeps what it was given and
// need not ask for it again.
#define TVIF_DI_SETITEM 0x1000

#define TVIS_FOCUSED 0x0001
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
// Stays on after the item is collapsed again, unlike TVIS_EXPANDED, so a parent can tell a first
// expansion, when children may have to be loaded, from a later one.
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_EXPANDPARTIAL 0x0080
#define TVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold a number, not flags: state image 1 is 0x1000, image 2 is 0x2000, and 0 means
// no state image. To change it, put the whole mask in stateMask, or bits of the old number remain.
#define TVIS_STATEIMAGEMASK 0xF000
#define TVIS_USERMASK 0xF000

// One record serves for reading, changing and inserting an item. Its field order and padding are
// part of the interface and are checked by the size assertions further down: 56 bytes with 8-byte
// pointers, 40 with 4-byte ones.
typedef struct tagTVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Chooses which state bits a call touches. To make an item bold, set state and stateMask to
  // TVIS_BOLD; to undo it, keep stateMask and set state to 0. Bits outside the mask keep their
  // value.
  UINT stateMask;
  LPSTR pszText;
  // The size of the buffer at pszText, terminator included, when text is being fetched. It has no
  // meaning when text is set, since that text ends at its zero byte.
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // Tells the control whether to treat the item as a parent even before any child exists, which
  // allows children to be added on first expansion. I_CHILDRENCALLBACK leaves the answer to the
  // parent window.
  int cChildren;
  LPARAM lParam;
} TVITEMA, *LPTVITEMA;
typedef TVITEMA TVITEM;
typedef LPTVITEMA LPTVITEM;
// The TV_ names are the older spelling of the same types; they are plain aliases, so records of
// either name can be mixed freely.
typedef TVITEMA TV_ITEMA;
typedef TVITEMA TV_ITEM;

typedef struct tagTVINSERTSTRUCTA {
  // NULL or TVI_ROOT puts the new item at the top level.
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
} TVINSERTSTRUCTA, *LPTVINSERTSTRUCTA;
typedef TVINSERTSTRUCTA TVINSERTSTRUCT;
typedef LPTVINSERTSTRUCTA LPTVINSERTSTRUCT;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCTA;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCT;
typedef LPTVINSERTSTRUCTA LPTV_INSERTSTRUCT;

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
// Adds up to 0x46: icon, label and state icon. The indent, the expand button and the space to the
// right of the label also lie in an item's row but are left out, so a click there does not count
// as one on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

// The caller fills pt, in client coordinates of the tree, and the control fills flags and hItem.
// The point is the only input, so the record can be reused by setting pt again.
typedef struct tagTVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;
typedef TVHITTESTINFO TV_HITTESTINFO;

// Receives the lParam values of two items, not their handles, with lParam of TVSORTCB as the third
// argument. A negative result puts the first item before the second. Items without useful lParam
// values cannot be told apart here.
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
typedef struct tagTVSORTCB {
  HTREEITEM hParent;
  PFNTVCOMPARE lpfnCompare;
  LPARAM lParam;
} TVSORTCB, *LPTVSORTCB;
typedef TVSORTCB TV_SORTCB;

// Offsets keep the Windows numbers, gaps included: 3 has no name here and 23 to 26 are skipped. A
// message added later takes its Windows number, not the next free one.
#define TV_FIRST 0x1100
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_EDITLABELA (TV_FIRST + 14)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEM TVM_SETITEMA
#define TVM_EDITLABEL TVM_EDITLABELA

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// Equal to TVE_COLLAPSE and TVE_EXPAND together, so the low two bits are one action to be compared
// as a whole. The two values below are modifiers that are ORed to an action.
#define TVE_TOGGLE 0x0003
#define TVE_EXPANDPARTIAL 0x4000
// Goes with TVE_COLLAPSE: the children are removed as well as hidden, so handles to them are no
// longer valid afterwards.
#define TVE_COLLAPSERESET 0x8000

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// The same codes serve two messages: TVM_GETNEXTITEM takes them as a relation to look up, and
// TVM_SELECTITEM takes TVGN_CARET, TVGN_DROPHILITE or TVGN_FIRSTVISIBLE as the role to give an
// item.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A
#define TVSI_NOSINGLEEXPAND 0x8000

// These tell a handler of a selection change what caused it. A change made by the program itself
// counts as TVC_UNKNOWN, which helps to ignore one's own calls.
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

// Counted down from TVN_FIRST, so this is 0 - 401, or 0xFFFFFE6F. The -ING codes come before the
// change and can refuse it, the -ED codes after it.
#define TVN_SELCHANGINGA (TVN_FIRST - 1)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)
#define TVN_GETDISPINFOA (TVN_FIRST - 3)
#define TVN_SETDISPINFOA (TVN_FIRST - 4)
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5)
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6)
#define TVN_BEGINDRAGA (TVN_FIRST - 7)
#define TVN_BEGINRDRAGA (TVN_FIRST - 8)
#define TVN_DELETEITEMA (TVN_FIRST - 9)
#define TVN_BEGINLABELEDITA (TVN_FIRST - 10)
#define TVN_ENDLABELEDITA (TVN_FIRST - 11)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGING TVN_SELCHANGINGA
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_GETDISPINFO TVN_GETDISPINFOA
#define TVN_SETDISPINFO TVN_SETDISPINFOA
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_BEGINDRAG TVN_BEGINDRAGA
#define TVN_BEGINRDRAG TVN_BEGINRDRAGA
#define TVN_DELETEITEM TVN_DELETEITEMA
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITA
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITA

// TVN_SELCHANGING/ED, TVN_ITEMEXPANDING/ED, TVN_DELETEITEM, TVN_BEGINDRAG/RDRAG. Old and new
// items carry handle, state and lParam.
typedef struct tagNMTREEVIEWA {
  // The common header has to stay first in each notification record: the parent gets an NMHDR
  // pointer in lParam, reads the code from it and only then casts to the full type.
  NMHDR hdr;
  // A TVC_ value for selection changes and a TVE_ value for expansion, so it has to be read
  // together with the code in hdr.
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  // The mouse position in client coordinates, meaningful for the two drag notifications.
  POINT ptDrag;
} NMTREEVIEWA, *LPNMTREEVIEWA;
typedef NMTREEVIEWA NMTREEVIEW;
typedef LPNMTREEVIEWA LPNMTREEVIEW;
typedef NMTREEVIEWA NM_TREEVIEW;
typedef LPNMTREEVIEWA LPNM_TREEVIEW;

// TVN_GETDISPINFO/SETDISPINFO, TVN_BEGINLABELEDIT/ENDLABELEDIT.
typedef struct tagTVDISPINFOA {
  NMHDR hdr;
  // item.mask names the fields that the control wants or passes on. At the end of a label edit
  // pszText is NULL when the user cancelled, so test it before use.
  TVITEMA item;
} NMTVDISPINFOA, *LPNMTVDISPINFOA;
typedef NMTVDISPINFOA NMTVDISPINFO;
typedef LPNMTVDISPINFOA LPNMTVDISPINFO;
typedef NMTVDISPINFOA TV_DISPINFO;

#pragma pack(push, 1)
typedef struct tagTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTVKEYDOWN, *LPNMTVKEYDOWN;
#pragma pack(pop)
typedef NMTVKEYDOWN TV_KEYDOWN;

// ---- list view -----------------------------------------------------------------------------
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a two-bit number, not a set of flags: LVS_LIST (3) contains both LVS_REPORT (1) and
// LVS_SMALLICON (2). Mask the style with this and compare the result.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended styles live apart from the window style and are set with LVM_SETEXTENDEDLISTVIEWSTYLE.
// Passed as a window style they would be taken for the LVS_ bits of the same value.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010
// Used when reading text: if the item's text is left to the parent, the reader gets
// LPSTR_TEXTCALLBACK back and no request is sent to the parent.
#define LVIF_NORECOMPUTE 0x0800
#define LVIF_DI_SETITEM 0x1000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_ACTIVATING 0x0020
#define LVIS_OVERLAYMASK 0x0F00
// As in the tree view, bits 12 to 15 are a state image number. With LVS_EX_CHECKBOXES, image 1
// (0x1000) is an unchecked box and image 2 (0x2000) a checked one.
#define LVIS_STATEIMAGEMASK 0xF000

typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself, shown in the first column; further columns start at 1. State and lParam
  // belong to the item, not to its subitems.
  int iSubItem;
  UINT state;
  // Works as in TVITEM: state bits outside this mask are left alone on a set and are not reported
  // on a get.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMA, *LPLVITEMA;
typedef LVITEMA LVITEM;
typedef LPLVITEMA LPLVITEM;
typedef LVITEMA LV_ITEMA;
typedef LVITEMA LV_ITEM;

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Alignment is a two-bit field in which LVCFMT_LEFT is 0, so left cannot be tested as a flag.
// Replace the field by clearing this mask first; the image bits above it stay as they are.
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000

typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  // The column's place from left to right, which can differ from its index once columns are moved.
  // Messages and iSubItem go on using the index.
  int iOrder;
} LVCOLUMNA, *LPLVCOLUMNA;
typedef LVCOLUMNA LVCOLUMN;
typedef LPLVCOLUMNA LPLVCOLUMN;
typedef LVCOLUMNA LV_COLUMNA;
typedef LVCOLUMNA LV_COLUMN;

// The low values filter by state and those from 0x0100 up give a direction; one of each can be
// ORed. LVNI_ALL is 0, which means no state filter.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
// Accepts an item whose text merely begins with psz. The flags decide which of psz, lParam and pt
// in the search record is looked at.
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVFI_NEARESTXY 0x0040

typedef struct tagLVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOA, *LPFINDINFOA;
typedef LVFINDINFOA LVFINDINFO;
typedef LVFINDINFOA LV_FINDINFO;

#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Has the same value as LVHT_ONITEMSTATEICON, so flags alone cannot tell a point above the list
// from one on a state icon. Check iItem too: it is -1 when no item was hit.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;
typedef LVHITTESTINFO LV_HITTESTINFO;

// The part of an item to measure. The rectangle messages take this number in the left field of the
// RECT that later receives the answer.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

// Negative on purpose so as not to clash with a width in pixels: -1 fits the column to its items,
// and -2 takes the header text into account as well.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// What the two values are depends on the message: LVM_SORTITEMS passes the items' lParam values,
// LVM_SORTITEMSEX their positions. A function written for one gives a wrong order with the other.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_GETSTRINGWIDTH LVM_GETSTRINGWIDTHA
#define LVM_EDITLABEL LVM_EDITLABELA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA

#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_BEGINLABELEDIT LVN_BEGINLABELEDITA
#define LVN_ENDLABELEDIT LVN_ENDLABELEDITA
#define LVN_GETDISPINFO LVN_GETDISPINFOA
#define LVN_SETDISPINFO LVN_SETDISPINFOA

// LVN_ITEMCHANGING/ED (a nonzero answer to ITEMCHANGING refuses the change), LVN_INSERTITEM,
// LVN_DELETEITEM, LVN_DELETEALLITEMS (a nonzero answer: no LVN_DELETEITEM per item),
// LVN_COLUMNCLICK (iSubItem the column), LVN_BEGINDRAG.
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // Comparing the two states finds the actual change: an item has just been selected when
  // LVIS_SELECTED is set here and clear in uOldState. One user action can send several such
  // notifications.
  UINT uNewState;
  UINT uOldState;
  // LVIF_ bits for what changed; the two state fields matter only when LVIF_STATE is among them.
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;
typedef LPNMLISTVIEW LPNM_LISTVIEW;

#define LVKF_ALT 0x0001
#define LVKF_CONTROL 0x0002
#define LVKF_SHIFT 0x0004

// NM_CLICK, NM_DBLCLK, NM_RCLICK and LVN_ITEMACTIVATE of a list view.
typedef struct tagNMITEMACTIVATE {
  // The fields up to lParam match NMLISTVIEW in order and type, so a handler that casts to that
  // type still reads them correctly. uKeyFlags, with LVKF_ bits, is the addition at the end and
  // must stay there.
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

// LVN_GETDISPINFO: the parent fills pszText (cchTextMax bytes) or points it at its own text.
typedef struct tagLVDISPINFO {
  NMHDR hdr;
  // mask says what is wanted, and iItem and iSubItem say for which cell; the parent fills only
  // those fields.
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA;
typedef NMLVDISPINFOA NMLVDISPINFO;
typedef NMLVDISPINFOA LV_DISPINFO;

#pragma pack(push, 1)
// Packed like the tree view's key record and of the same layout, so the sizes are again 30 and 18
// bytes.
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)
typedef NMLVKEYDOWN LV_KEYDOWN;

// ---- header --------------------------------------------------------------------------------
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080

#define HDI_WIDTH 0x0001
// The same bit as HDI_WIDTH, because the record has a single extent, cxy, which is a width in a
// horizontal header.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_DI_SETITEM 0x0040
#define HDI_ORDER 0x0080

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// Covers the two alignment bits, of which HDF_LEFT is the zero value. Mask before comparing, as
// fmt also carries the content bits from 0x0800 up.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_RTLREADING 0x0004
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000

typedef struct _HD_ITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
} HDITEMA, *LPHDITEMA;
typedef HDITEMA HDITEM;
typedef LPHDITEMA LPHDITEM;
typedef HDITEMA HD_ITEMA;
typedef HDITEMA HD_ITEM;

// Asks a header where it would sit. The caller supplies both records: prc holds the space on
// offset and comes back without the header's strip, while pwpos receives the position and size to
// give the header window.
typedef struct _HD_LAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
} HDLAYOUT, *LPHDLAYOUT;
typedef HDLAYOUT HD_LAYOUT;

#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
// A hit on a divider still reports an item in iItem, the one whose width the divider changes.
#define HHT_ONDIVIDER 0x0004
#define HHT_ONDIVOPEN 0x0008
#define HHT_ABOVE 0x0100
#define HHT_BELOW 0x0200
#define HHT_TORIGHT 0x0400
#define HHT_TOLEFT 0x0800

typedef struct _HD_HITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;
typedef HDHITTESTINFO HD_HITTESTINFO;

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
// Turns a place counted from the left into an item index. The two differ as soon as items are
// reordered, so a loop over visible columns needs this step.
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
#define HDM_INSERTITEM HDM_INSERTITEMA
#define HDM_GETITEM HDM_GETITEMA
#define HDM_SETITEM HDM_SETITEMA

#define HDN_ITEMCHANGINGA (HDN_FIRST - 0)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
#define HDN_ITEMDBLCLICKA (HDN_FIRST - 3)
#define HDN_DIVIDERDBLCLICKA (HDN_FIRST - 5)
#define HDN_BEGINTRACKA (HDN_FIRST - 6)
#define HDN_ENDTRACKA (HDN_FIRST - 7)
#define HDN_TRACKA (HDN_FIRST - 8)
#define HDN_ITEMCHANGING HDN_ITEMCHANGINGA
#define HDN_ITEMCHANGED HDN_ITEMCHANGEDA
#define HDN_ITEMCLICK HDN_ITEMCLICKA
#define HDN_ITEMDBLCLICK HDN_ITEMDBLCLICKA
#define HDN_DIVIDERDBLCLICK HDN_DIVIDERDBLCLICKA
#define HDN_BEGINTRACK HDN_BEGINTRACKA
#define HDN_ENDTRACK HDN_ENDTRACKA
#define HDN_TRACK HDN_TRACKA

// HDN_ITEMCHANGING (nonzero refuses), HDN_ITEMCHANGED, HDN_ITEMCLICK (only with HDS_BUTTONS),
// HDN_BEGINTRACK (nonzero refuses), HDN_TRACK, HDN_ENDTRACK.
typedef struct tagNMHEADERA {
  NMHDR hdr;
  int iItem;
  // The mouse button that was used, 0 for the left one.
  int iButton;
  // Describes the item's new values where there are some, with its own mask; it can be NULL, so
  // check it before reading.
  HDITEMA* pitem;
} NMHEADERA, *LPNMHEADERA;
typedef NMHEADERA NMHEADER;
typedef LPNMHEADERA LPNMHEADER;
typedef NMHEADERA HD_NOTIFY;

// ---- toolbar -------------------------------------------------------------------------------
// Fixed geometry: buttons (24 x 22 unless TB_SETBUTTONSIZE) in one row from x = 0 (TB_SETINDENT)
// at y = 2, a separator as wide as its iBitmap or 8 pixels when that is 0, hidden buttons taking
// no room. A toolbar without CCS_NORESIZE/CCS_NOPARENTALIGN spans its parent's client width at
// the top, button height + 6 pixels high, when it is created and on TB_AUTOSIZE.
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
// Has to be given explicitly: a button whose state is 0 is disabled.
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTATE_ELLIPSES 0x40
#define TBSTATE_MARKED 0x80

#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
// The value 6: a check button that also belongs to a group, so pressing it releases the others.
// Neighbouring buttons with TBSTYLE_GROUP form the group, and a separator ends it.
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
// From here on the values are styles of the toolbar window. They do not fit the one-byte fsStyle
// of a button, which can hold only the values up to 0x80.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_CUSTOMERASE 0x2000
#define TBSTYLE_REGISTERDROP 0x4000
#define TBSTYLE_TRANSPARENT 0x8000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define BTNS_NOPREFIX TBSTYLE_NOPREFIX

typedef struct _TBBUTTON {
  // An image index for a button but a width in pixels for a separator, so code that remaps images
  // has to leave separators alone.
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
#if UINTPTR_MAX > 0xFFFFFFFFu
  // Spells out the padding before dwData: 4 + 4 + 1 + 1 + 6 puts it at offset 16, while the 32-bit
  // form with 2 bytes gives 12. The whole record is then 32 or 20 bytes.
  BYTE bReserved[6];
#else
  BYTE bReserved[2];
#endif
  DWORD_PTR dwData;
  // Either an index into the strings added to the toolbar or a pointer to a text, which is why it
  // is pointer-sized.
  INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;

// hInst NULL: nID is an HBITMAP. HINST_COMMCTRL: one of the IDB_ standard bitmaps (blank images
// here). Otherwise nID names a bitmap resource of the module.
typedef struct tagTBADDBITMAP {
  HINSTANCE hInst;
  // Wide enough for a handle, because depending on hInst it carries a bitmap handle or a number.
  UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;

// A marker, not a module handle; it must not reach functions that load resources from a real
// module.
#define HINST_COMMCTRL ((HINSTANCE)(LONG_PTR)-1)
#define IDB_STD_SMALL_COLOR 0
#define IDB_STD_LARGE_COLOR 1
#define IDB_VIEW_SMALL_COLOR 4
#define IDB_VIEW_LARGE_COLOR 5
#define IDB_HIST_SMALL_COLOR 8
#define IDB_HIST_LARGE_COLOR 9

// Numbers from WM_USER up belong to the receiving class: WM_USER + 1 is this message for a
// toolbar, TTM_ACTIVATE for a tooltip and PBM_SETRANGE for a progress bar. Sent to the wrong
// window, it does something else instead of failing.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_MARKBUTTON (WM_USER + 6)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_ISBUTTONINDETERMINATE (WM_USER + 13)
#define TB_ISBUTTONHIGHLIGHTED (WM_USER + 14)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONSA (WM_USER + 20)
#define TB_INSERTBUTTONA (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_ADDSTRINGA (WM_USER + 28)
#define TB_GETITEMRECT (WM_USER + 29)
// Tells the toolbar the size of the caller's TBBUTTON. By Windows convention it is sent before
// buttons are added.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETROWS (WM_USER + 39)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_CHANGEBITMAP (WM_USER + 43)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETINDENT (WM_USER + 47)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA
#define TB_ADDSTRING TB_ADDSTRINGA

// ---- tooltips ------------------------------------------------------------------------------
// Without a display a tip shows at once (no delays): when a relayed mouse move (TTM_RELAYEVENT)
// finds a new tool under the mouse, the tooltip fetches its text (TTN_NEEDTEXT to the tool's
// hwnd for LPSTR_TEXTCALLBACK, LoadString for a resource id), takes it as its window text and
// shows itself (TTN_SHOW); a button press or leaving every tool hides it (TTN_POP). A toolbar
// relays its own mouse messages; TTF_SUBCLASS is accepted but other windows relay themselves.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
// The tooltip counterpart of TVIF_DI_SETITEM: set in the answer to TTN_NEEDTEXT, it makes the
// control keep the text.
#define TTF_DI_SETITEM 0x8000

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// uId is a window handle with TTF_IDISHWND (the tool is that window), else an id within hwnd,
// whose client rectangle `rect` is the tool. lpszText: text, LPSTR_TEXTCALLBACK, or a string
// resource id (MAKEINTRESOURCE) of hinst.
typedef struct tagTOOLINFOA {
  // The caller sets this before each message that takes the record; it shows whether lParam at the
  // end is present.
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  // Together with hwnd this identifies the tool, so later messages about it must repeat the same
  // pair.
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  // One field with three meanings, so the marker and resource ids must be ruled out before it is
  // read as a string.
  LPSTR lpszText;
  // Being last is what makes the short form possible: the record ends at offset 56 without it on
  // 64-bit and at 40 on 32-bit. A field inserted before it would change the accepted minimum.
  LPARAM lParam;
} TTTOOLINFOA, *PTOOLINFOA, *LPTTTOOLINFOA;
typedef TTTOOLINFOA TOOLINFOA;
typedef TTTOOLINFOA TOOLINFO;
typedef TTTOOLINFOA TTTOOLINFO;
typedef LPTTTOOLINFOA LPTOOLINFO;
// The record without lParam; cbSize must be at least this.
#define TTTOOLINFOA_V1_SIZE ((UINT)offsetof(TTTOOLINFOA, lParam))

// hwnd and pt are the question, with the point relative to that window; ti receives the tool that
// was found.
typedef struct _TT_HITTESTINFOA {
  HWND hwnd;
  POINT pt;
  TTTOOLINFOA ti;
} TTHITTESTINFOA, *LPTTHITTESTINFOA;
typedef TTHITTESTINFOA TTHITTESTINFO;

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_HITTESTA (WM_USER + 10)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLSA (WM_USER + 14)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTA
#define TTM_GETTOOLINFO TTM_GETTOOLINFOA
#define TTM_SETTOOLINFO TTM_SETTOOLINFOA
#define TTM_HITTEST TTM_HITTESTA
#define TTM_GETTEXT TTM_GETTEXTA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA
#define TTM_ENUMTOOLS TTM_ENUMTOOLSA
#define TTM_GETCURRENTTOOL TTM_GETCURRENTTOOLA

#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_GETDISPINFO TTN_GETDISPINFOA
#define TTN_NEEDTEXT TTN_NEEDTEXTA

// TTN_NEEDTEXT, sent to the tool's hwnd with idFrom = uId: answer by copying into szText, by
// pointing lpszText at a text, or by a string resource id in lpszText with hinst.
typedef struct tagNMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  // Holds 79 characters and the terminator. A longer text has to go through lpszText, in memory
  // that is still valid after the handler returns.
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOA, *LPNMTTDISPINFOA;
typedef NMTTDISPINFOA NMTTDISPINFO;
typedef LPNMTTDISPINFOA LPNMTTDISPINFO;
typedef NMTTDISPINFOA TOOLTIPTEXTA;
typedef NMTTDISPINFOA TOOLTIPTEXT;
typedef LPNMTTDISPINFOA LPTOOLTIPTEXT;

// ---- progress bar --------------------------------------------------------------------------
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

// Carries both limits in one lParam, 16 bits each, so larger ranges need PBM_SETRANGE32, which
// passes the low limit in wParam and the high one in lParam.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// Not counted from WM_USER like its neighbours: it is the shared message 0x2001.
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// ---- tab control ---------------------------------------------------------------------------
// One row of tabs along the top; the display area below them is the caller's (TCM_ADJUSTRECT).
#define TCS_TABS 0x0000
// Zero, like TCS_TABS, so it names the default and cannot be tested with a bitwise AND.
#define TCS_SINGLELINE 0x0000
#define TCS_FOCUSNEVER 0x8000

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// wParam picks the direction: TRUE turns a wanted display area into the window rectangle around
// it, FALSE turns a window rectangle into the display area. The RECT in lParam is changed in
// place.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// TCN_SELCHANGING (its answer TRUE keeps the tab) comes before the selection moves and
// TCN_SELCHANGE after; TCM_SETCURSEL notifies neither.
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

typedef struct tagTCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA;
typedef TCITEMA TCITEM;
typedef LPTCITEMA LPTCITEM;

// Has no field for the index: the tab that was hit is the message's return value, and -1 means
// none.
typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

typedef struct tagNMTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTCKEYDOWN;

// ---- sizes ---------------------------------------------------------------------------------
static_assert(sizeof(TVITEMA) == (sizeof(void*) == 8 ? 56 : 40));
// Two handles in front of the item: 8 + 8 + 56 = 72 bytes on 64-bit and 4 + 4 + 40 = 48 on 32-bit.
// A failure here means that a field or the packing changed, which would break callers that rely on
// the layout.
static_assert(sizeof(TVINSERTSTRUCTA) == (sizeof(void*) == 8 ? 72 : 48));
// The 64-bit sum has a gap: 24 for the header, 4 for action, 4 of padding, twice 56 and 8 for the
// point make 152. On 32-bit, 12 + 4 + 80 + 8 is 104 with no gap.
static_assert(sizeof(NMTREEVIEWA) == (sizeof(void*) == 8 ? 152 : 104));
static_assert(sizeof(NMTVDISPINFOA) == (sizeof(void*) == 8 ? 80 : 52));
static_assert(sizeof(NMTVKEYDOWN) == (sizeof(void*) == 8 ? 30 : 18));
static_assert(sizeof(TVHITTESTINFO) == (sizeof(void*) == 8 ? 24 : 16));
static_assert(sizeof(LVITEMA) == (sizeof(void*) == 8 ? 56 : 40));
static_assert(sizeof(LVCOLUMNA) == (sizeof(void*) == 8 ? 40 : 32));
static_assert(sizeof(NMLISTVIEW) == (sizeof(void*) == 8 ? 64 : 44));
static_assert(sizeof(NMITEMACTIVATE) == (sizeof(void*) == 8 ? 72 : 48));
static_assert(sizeof(NMLVDISPINFOA) == (sizeof(void*) == 8 ? 80 : 52));
static_assert(sizeof(NMLVKEYDOWN) == (sizeof(void*) == 8 ? 30 : 18));
static_assert(sizeof(LVFINDINFOA) == (sizeof(void*) == 8 ? 40 : 24));
// Only 4-byte members, 8 + 4 + 4 + 4, so the size does not depend on the pointer width.
static_assert(sizeof(LVHITTESTINFO) == 20);
static_assert(sizeof(HDITEMA) == (sizeof(void*) == 8 ? 48 : 36));
static_assert(sizeof(NMHEADERA) == (sizeof(void*) == 8 ? 40 : 24));
static_assert(sizeof(TBBUTTON) == (sizeof(void*) == 8 ? 32 : 20));
static_assert(sizeof(TTTOOLINFOA) == (sizeof(void*) == 8 ? 64 : 44));
// On 64-bit 24 + 8 + 80 + 8 + 4, then 4 bytes of padding before lParam, make 136; on 32-bit 12 + 4
// + 80 + 4 + 4 + 4 is 108.
static_assert(sizeof(NMTTDISPINFOA) == (sizeof(void*) == 8 ? 136 : 108));
static_assert(sizeof(TCITEMA) == (sizeof(void*) == 8 ? 40 : 28));

// ---- message helpers -----------------------------------------------------------------------
// The TreeView_, ListView_ and Header_ helpers, as inline functions over SendMessage.
inline HTREEITEM TreeView_InsertItem(HWND hwnd, const TVINSERTSTRUCTA* lpis) {
  // The cast drops const because LPARAM cannot express it. The result is the new item's handle,
  // which the caller needs as hParent for adding children, or NULL on failure.
  return (HTREEITEM)SendMessageA(hwnd, TVM_INSERTITEMA, 0, (LPARAM)(lpis));
}
inline BOOL TreeView_DeleteItem(HWND hwnd, HTREEITEM hitem) { return (BOOL)SendMessageA(hwnd, TVM_DELETEITEM, 0, (LPARAM)(hitem)); }
// Deleting TVI_ROOT empties the tree; handles kept from before are then no longer valid.
inline BOOL TreeView_DeleteAllItems(HWND hwnd) { return (BOOL)SendMessageA(hwnd, TVM_DELETEITEM, 0, (LPARAM)(TVI_ROOT)); }
inline BOOL TreeView_Expand(HWND hwnd, HTREEITEM hitem, UINT code) {
  return (BOOL)SendMessageA(hwnd, TVM_EXPAND, code, (LPARAM)(hitem));
}
// The item handle travels in the first bytes of the rectangle, over left on 32-bit and over left
// and top on 64-bit, and the answer then replaces it. prc must therefore not be NULL, and its old
// content is lost. A code of TRUE asks for the text part only.
inline BOOL TreeView_GetItemRect(HWND hwnd, HTREEITEM hitem, RECT* prc, BOOL code) {
  *(HTREEITEM*)prc = hitem;
  return (BOOL)SendMessageA(hwnd, TVM_GETITEMRECT, (WPARAM)code, (LPARAM)(prc));
}
// Beyond Windows: hands visit the item data of an item and, with bSubtree, of every item below
// it, in tree order (an item before its children, the children in order), with the item and its
// parent (NULL at the top level), as TVM_GETITEM of TVIF_PARAM item by item with TVM_GETNEXTITEM
// would find them, without a message an item. visit may change the data through the pointer (as
// TVM_SETITEM of TVIF_PARAM would, without a repaint) but must not send the tree a message.
// Nothing is notified. FALSE, with nothing visited, when hwnd is no tree view of the calling thread
// or hItem names no item.
typedef void (*qv_PFNTVVISITDATA)(HTREEITEM hItem, HTREEITEM hParent, LPARAM* data, void* context);
BOOL qv_TreeView_VisitItemData(HWND hwnd, HTREEITEM hItem, BOOL bSubtree, qv_PFNTVVISITDATA visit, void* context);
inline UINT TreeView_GetCount(HWND hwnd) { return (UINT)SendMessageA(hwnd, TVM_GETCOUNT, 0, 0); }
inline UINT TreeView_GetIndent(HWND hwnd) { return (UINT)SendMessageA(hwnd, TVM_GETINDENT, 0, 0); }
inline BOOL TreeView_SetIndent(HWND hwnd, UINT indent) { return (BOOL)SendMessageA(hwnd, TVM_SETINDENT, indent, 0); }
// iImage is a TVSIL_ value that selects which of the control's lists is meant, not an image index.
inline HIMAGELIST TreeView_GetImageList(HWND hwnd, int iImage) {
  return (HIMAGELIST)SendMessageA(hwnd, TVM_GETIMAGELIST, (WPARAM)iImage, 0);
}
// Returns the list that was in use before. The tree does not take ownership, so the caller still
// has to destroy its lists.
inline HIMAGELIST TreeView_SetImageList(HWND hwnd, HIMAGELIST himl, int iImage) {
  return (HIMAGELIST)SendMessageA(hwnd, TVM_SETIMAGELIST, (WPARAM)iImage, (LPARAM)(himl));
}
// The navigation helpers below go through this one and differ only in the code. To walk the
// children of an item, take TreeView_GetChild and then TreeView_GetNextSibling until NULL.
inline HTREEITEM TreeView_GetNextItem(HWND hwnd, HTREEITEM hitem, UINT code) {
  return (HTREEITEM)SendMessageA(hwnd, TVM_GETNEXTITEM, code, (LPARAM)(hitem));
}
inline HTREEITEM TreeView_GetChild(HWND hwnd, HTREEITEM hitem) { return TreeView_GetNextItem(hwnd, hitem, TVGN_CHILD); }
inline HTREEITEM TreeView_GetNextSibling(HWND hwnd, HTREEITEM hitem) {
  return TreeView_GetNextItem(hwnd, hitem, TVGN_NEXT);
}
inline HTREEITEM TreeView_GetPrevSibling(HWND hwnd, HTREEITEM hitem) {
  return TreeView_GetNextItem(hwnd, hitem, TVGN_PREVIOUS);
}
inline HTREEITEM TreeView_GetParent(HWND hwnd, HTREEITEM hitem) { return TreeView_GetNextItem(hwnd, hitem, TVGN_PARENT); }
// NULL is passed because this code asks about the control as a whole; the same holds for the
// selection, drop highlight, root and last visible lookups below.
inline HTREEITEM TreeView_GetFirstVisible(HWND hwnd) { return TreeView_GetNextItem(hwnd, NULL, TVGN_FIRSTVISIBLE); }
inline HTREEITEM TreeView_GetNextVisible(HWND hwnd, HTREEITEM hitem) {
  return TreeView_GetNextItem(hwnd, hitem, TVGN_NEXTVISIBLE);
}
inline HTREEITEM TreeView_GetPrevVisible(HWND hwnd, HTREEITEM hitem) {
  return TreeView_GetNextItem(hwnd, hitem, TVGN_PREVIOUSVISIBLE);
}
// The caret item is the selected item; NULL means that nothing is selected.
inline HTREEITEM TreeView_GetSelection(HWND hwnd) { return TreeView_GetNextItem(hwnd, NULL, TVGN_CARET); }
inline HTREEITEM TreeView_GetDropHilight(HWND hwnd) { return TreeView_GetNextItem(hwnd, NULL, TVGN_DROPHILITE); }
inline HTREEITEM TreeView_GetRoot(HWND hwnd) { return TreeView_GetNextItem(hwnd, NULL, TVGN_ROOT); }
inline HTREEITEM TreeView_GetLastVisible(HWND hwnd) { return TreeView_GetNextItem(hwnd, NULL, TVGN_LASTVISIBLE); }
// code decides the effect: TVGN_CARET selects, TVGN_DROPHILITE marks a drop target and
// TVGN_FIRSTVISIBLE scrolls. With TVGN_CARET or TVGN_DROPHILITE, a NULL item clears that role.
inline BOOL TreeView_Select(HWND hwnd, HTREEITEM hitem, UINT code) {
  return (BOOL)SendMessageA(hwnd, TVM_SELECTITEM, code, (LPARAM)(hitem));
}
inline BOOL TreeView_SelectItem(HWND hwnd, HTREEITEM hitem) { return TreeView_Select(hwnd, hitem, TVGN_CARET); }
inline BOOL TreeView_SelectDropTarget(HWND hwnd, HTREEITEM hitem) { return TreeView_Select(hwnd, hitem, TVGN_DROPHILITE); }
inline BOOL TreeView_SelectSetFirstVisible(HWND hwnd, HTREEITEM hitem) {
  return TreeView_Select(hwnd, hitem, TVGN_FIRSTVISIBLE);
}
// The caller sets hItem and mask first, and for TVIF_TEXT also pszText and cchTextMax, since the
// control copies into that buffer.
inline BOOL TreeView_GetItem(HWND hwnd, TVITEMA* pitem) { return (BOOL)SendMessageA(hwnd, TVM_GETITEMA, 0, (LPARAM)(pitem)); }
inline BOOL TreeView_SetItem(HWND hwnd, const TVITEMA* pitem) {
  return (BOOL)SendMessageA(hwnd, TVM_SETITEMA, 0, (LPARAM)(pitem));
}
// Returns the edit window, or NULL when editing does not start. The control needs the
// TVS_EDITLABELS style, and the window is gone once the edit ends.
inline HWND TreeView_EditLabel(HWND hwnd, HTREEITEM hitem) { return (HWND)SendMessageA(hwnd, TVM_EDITLABELA, 0, (LPARAM)(hitem)); }
inline HWND TreeView_GetEditControl(HWND hwnd) { return (HWND)SendMessageA(hwnd, TVM_GETEDITCONTROL, 0, 0); }
inline UINT TreeView_GetVisibleCount(HWND hwnd) { return (UINT)SendMessageA(hwnd, TVM_GETVISIBLECOUNT, 0, 0); }
// The returned handle is the same one that is stored in lpht->hItem; flags there tell which part
// was hit, so a non-NULL result does not by itself mean a hit on the label.
inline HTREEITEM TreeView_HitTest(HWND hwnd, TVHITTESTINFO* lpht) {
  return (HTREEITEM)SendMessageA(hwnd, TVM_HITTEST, 0, (LPARAM)(lpht));
}
inline BOOL TreeView_SortChildren(HWND hwnd, HTREEITEM hitem, BOOL recurse) {
  return (BOOL)SendMessageA(hwnd, TVM_SORTCHILDREN, (WPARAM)recurse, (LPARAM)(hitem));
}
inline BOOL TreeView_EnsureVisible(HWND hwnd, HTREEITEM hitem) {
  return (BOOL)SendMessageA(hwnd, TVM_ENSUREVISIBLE, 0, (LPARAM)(hitem));
}
inline BOOL TreeView_SortChildrenCB(HWND hwnd, const TVSORTCB* psort, BOOL recurse) {
  return (BOOL)SendMessageA(hwnd, TVM_SORTCHILDRENCB, (WPARAM)recurse, (LPARAM)(psort));
}
// TRUE throws the typed text away; FALSE ends the edit as if the user had accepted it.
inline BOOL TreeView_EndEditLabelNow(HWND hwnd, BOOL fCancel) {
  return (BOOL)SendMessageA(hwnd, TVM_ENDEDITLABELNOW, (WPARAM)fCancel, 0);
}
// The item goes in wParam here, unlike in the other helpers, because lParam is taken by the mask.
inline UINT TreeView_GetItemState(HWND hwnd, HTREEITEM hti, UINT mask) {
  return (UINT)SendMessageA(hwnd, TVM_GETITEMSTATE, (WPARAM)hti, (LPARAM)mask);
}

inline int ListView_GetItemCount(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0); }
inline BOOL ListView_GetItem(HWND hwnd, LVITEMA* pitem) { return (BOOL)SendMessageA(hwnd, LVM_GETITEMA, 0, (LPARAM)(pitem)); }
inline BOOL ListView_SetItem(HWND hwnd, const LVITEMA* pitem) {
  return (BOOL)SendMessageA(hwnd, LVM_SETITEMA, 0, (LPARAM)(pitem));
}
// Use the returned index, not pitem->iItem, for later calls: a sorting list may place the item
// elsewhere, and -1 reports failure.
inline int ListView_InsertItem(HWND hwnd, const LVITEMA* pitem) {
  return (int)SendMessageA(hwnd, LVM_INSERTITEMA, 0, (LPARAM)(pitem));
}
// Items after i move down by one, so a loop that deletes several should run from the highest index
// to the lowest.
inline BOOL ListView_DeleteItem(HWND hwnd, int i) { return (BOOL)SendMessageA(hwnd, LVM_DELETEITEM, (WPARAM)i, 0); }
inline BOOL ListView_DeleteAllItems(HWND hwnd) { return (BOOL)SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0); }
// The search starts after i, so -1 begins at the first item. To visit the selection, pass -1 with
// LVNI_SELECTED and then each result until -1 comes back.
inline int ListView_GetNextItem(HWND hwnd, int i, UINT flags) {
  return (int)SendMessageA(hwnd, LVM_GETNEXTITEM, (WPARAM)i, MAKELPARAM(flags, 0));
}
// As with ListView_GetNextItem the start itself is skipped: -1 searches from the first item, and
// the last match searches on from there.
inline int ListView_FindItem(HWND hwnd, int iStart, const LVFINDINFOA* plvfi) {
  return (int)SendMessageA(hwnd, LVM_FINDITEMA, (WPARAM)iStart, (LPARAM)(plvfi));
}
inline BOOL ListView_GetItemRect(HWND hwnd, int i, RECT* prc, int code) {
  // The message reads the wanted part from left before it overwrites the rectangle. A NULL prc
  // skips this and is passed on as it is.
  if (prc) prc->left = code;
  return (BOOL)SendMessageA(hwnd, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)(prc));
}
inline BOOL ListView_GetSubItemRect(HWND hwnd, int iItem, int iSubItem, int code, RECT* prc) {
  if (prc) {
    // Two inputs share the output rectangle: top carries the column and left the part. For column
    // 2 and LVIR_BOUNDS the message starts with top = 2 and left = 0. The caller's previous values
    // are lost.
    prc->top = iSubItem;
    prc->left = code;
  }
  return (BOOL)SendMessageA(hwnd, LVM_GETSUBITEMRECT, (WPARAM)iItem, (LPARAM)(prc));
}
inline int ListView_HitTest(HWND hwnd, LVHITTESTINFO* pinfo) { return (int)SendMessageA(hwnd, LVM_HITTEST, 0, (LPARAM)(pinfo)); }
// Unlike ListView_HitTest, this also fills iSubItem, which is what tells the columns of a report
// view apart.
inline int ListView_SubItemHitTest(HWND hwnd, LVHITTESTINFO* plvhti) {
  return (int)SendMessageA(hwnd, LVM_SUBITEMHITTEST, 0, (LPARAM)(plvhti));
}
inline BOOL ListView_EnsureVisible(HWND hwnd, int i, BOOL fPartialOK) {
  return (BOOL)SendMessageA(hwnd, LVM_ENSUREVISIBLE, (WPARAM)i, MAKELPARAM(fPartialOK, 0));
}
inline BOOL ListView_Scroll(HWND hwnd, int dx, int dy) { return (BOOL)SendMessageA(hwnd, LVM_SCROLL, (WPARAM)dx, (LPARAM)dy); }
// Both ends are included, so a single item is given as iFirst equal to iLast.
inline BOOL ListView_RedrawItems(HWND hwnd, int iFirst, int iLast) {
  return (BOOL)SendMessageA(hwnd, LVM_REDRAWITEMS, (WPARAM)iFirst, (LPARAM)iLast);
}
inline BOOL ListView_Update(HWND hwnd, int i) { return (BOOL)SendMessageA(hwnd, LVM_UPDATE, (WPARAM)i, 0); }
inline BOOL ListView_GetColumn(HWND hwnd, int iCol, LVCOLUMNA* pcol) {
  return (BOOL)SendMessageA(hwnd, LVM_GETCOLUMNA, (WPARAM)iCol, (LPARAM)(pcol));
}
inline BOOL ListView_SetColumn(HWND hwnd, int iCol, const LVCOLUMNA* pcol) {
  return (BOOL)SendMessageA(hwnd, LVM_SETCOLUMNA, (WPARAM)iCol, (LPARAM)(pcol));
}
inline int ListView_InsertColumn(HWND hwnd, int iCol, const LVCOLUMNA* pcol) {
  return (int)SendMessageA(hwnd, LVM_INSERTCOLUMNA, (WPARAM)iCol, (LPARAM)(pcol));
}
inline BOOL ListView_DeleteColumn(HWND hwnd, int iCol) { return (BOOL)SendMessageA(hwnd, LVM_DELETECOLUMN, (WPARAM)iCol, 0); }
inline int ListView_GetColumnWidth(HWND hwnd, int iCol) { return (int)SendMessageA(hwnd, LVM_GETCOLUMNWIDTH, (WPARAM)iCol, 0); }
inline BOOL ListView_SetColumnWidth(HWND hwnd, int iCol, int cx) {
  // Only the low 16 bits of cx survive the packing: LVSCW_AUTOSIZE (-1) arrives as 0xFFFF and has
  // to be read back as a signed 16-bit number.
  return (BOOL)SendMessageA(hwnd, LVM_SETCOLUMNWIDTH, (WPARAM)iCol, MAKELPARAM(cx, 0));
}
// The header is a window of its own, so the Header_ helpers below work on this handle.
inline HWND ListView_GetHeader(HWND hwnd) { return (HWND)SendMessageA(hwnd, LVM_GETHEADER, 0, 0); }
inline int ListView_GetTopIndex(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0); }
inline int ListView_GetCountPerPage(HWND hwnd) { return (int)SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0); }
inline HIMAGELIST ListView_GetImageList(HWND hwnd, int iImageList) {
  return (HIMAGELIST)SendMessageA(hwnd, LVM_GETIMAGELIST, (WPARAM)iImageList, 0);
}
inline HIMAGELIST ListView_SetImageList(HWND hwnd, HIMAGELIST himl, int iImageList) {
  return (HIMAGELIST)SendMessageA(hwnd, LVM_SETIMAGELIST, (WPARAM)iImageList, (LPARAM)(himl));
}
inline UINT ListView_GetItemState(HWND hwnd, int i, UINT mask) {
  return (UINT)SendMessageA(hwnd, LVM_GETITEMSTATE, (WPARAM)i, (LPARAM)mask);
}
// Changes just the bits in mask: data 0 with mask LVIS_SELECTED deselects. An index of -1 applies
// the change to every item.
inline void ListView_SetItemState(HWND hwnd, int i, UINT data, UINT mask) {
  // Zeroing the record leaves lvi.mask at 0, which is fine because this message looks at state and
  // stateMask only.
  LVITEMA lvi{};
  lvi.stateMask = mask;
  lvi.state = data;
  SendMessageA(hwnd, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)(&lvi));
}
// The item index goes in wParam and the column in the record. pszText may also be
// LPSTR_TEXTCALLBACK, which hands the text over to the parent.
inline void ListView_SetItemText(HWND hwnd, int i, int iSubItem, LPSTR pszText) {
  LVITEMA lvi{};
  lvi.iSubItem = iSubItem;
  lvi.pszText = pszText;
  SendMessageA(hwnd, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)(&lvi));
}
// Copies at most cchTextMax bytes with the terminator, so longer text is cut. The length that the
// message returns is dropped here; send LVM_GETITEMTEXTA directly to learn it.
inline void ListView_GetItemText(HWND hwnd, int i, int iSubItem, LPSTR pszText, int cchTextMax) {
  LVITEMA lvi{};
  lvi.iSubItem = iSubItem;
  lvi.cchTextMax = cchTextMax;
  lvi.pszText = pszText;
  SendMessageA(hwnd, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)(&lvi));
}
inline BOOL ListView_SortItems(HWND hwnd, PFNLVCOMPARE pfnCompare, LPARAM lPrm) {
  // The order is the reverse of the helper's arguments: the caller's value goes in wParam and the
  // function in lParam. lPrm comes back as the third argument of each comparison.
  return (BOOL)SendMessageA(hwnd, LVM_SORTITEMS, (WPARAM)lPrm, (LPARAM)pfnCompare);
}
// The comparison gets the two items' positions before the sort.
inline BOOL ListView_SortItemsEx(HWND hwnd, PFNLVCOMPARE pfnCompare, LPARAM lPrm) {
  return (BOOL)SendMessageA(hwnd, LVM_SORTITEMSEX, (WPARAM)lPrm, (LPARAM)pfnCompare);
}
// Beyond Windows: the items in a whole new order in one step, as LVM_SORTITEMSEX leaves them
// for a comparison that ranks them so, without a comparison: order[k] is the position before the
// call of the item that goes to position k. As after a sort, the list is redrawn and nothing is
// notified. FALSE, with nothing moved, when hwnd is no list view of the calling thread or order
// is no permutation of its items' positions.
BOOL qv_ListView_SetItemOrder(HWND hwnd, const UINT* order, UINT count);
inline UINT ListView_GetSelectedCount(HWND hwnd) { return (UINT)SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0); }
// The zero wParam is the mask and means that the whole set is replaced. To add one style, OR it to
// the result of ListView_GetExtendedListViewStyle first, or the others are switched off. The
// previous styles are returned.
inline DWORD ListView_SetExtendedListViewStyle(HWND hwnd, DWORD dw) {
  return (DWORD)SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)dw);
}
inline DWORD ListView_GetExtendedListViewStyle(HWND hwnd) {
  return (DWORD)SendMessageA(hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
}

inline int Header_GetItemCount(HWND hwnd) { return (int)SendMessageA(hwnd, HDM_GETITEMCOUNT, 0, 0); }
// Returns the index at which the item was placed, or -1. As with the list view, phdi->mask must
// name the fields that are filled in.
inline int Header_InsertItem(HWND hwnd, int i, const HDITEMA* phdi) {
  return (int)SendMessageA(hwnd, HDM_INSERTITEMA, (WPARAM)i, (LPARAM)(phdi));
}
inline BOOL Header_DeleteItem(HWND hwnd, int i) { return (BOOL)SendMessageA(hwnd, HDM_DELETEITEM, (WPARAM)i, 0); }
// The caller sets mask first, and for HDI_TEXT also the buffer and its size.
inline BOOL Header_GetItem(HWND hwnd, int i, HDITEMA* phdi) {
  return (BOOL)SendMessageA(hwnd, HDM_GETITEMA, (WPARAM)i, (LPARAM)(phdi));
}
inline BOOL Header_SetItem(HWND hwnd, int i, const HDITEMA* phdi) {
  return (BOOL)SendMessageA(hwnd, HDM_SETITEMA, (WPARAM)i, (LPARAM)(phdi));
}
// Only calculates: the header does not move until the caller applies the returned position, for
// example with SetWindowPos.
inline BOOL Header_Layout(HWND hwnd, HDLAYOUT* playout) { return (BOOL)SendMessageA(hwnd, HDM_LAYOUT, 0, (LPARAM)(playout)); }
// Here lprc is output only; no input is passed in its fields, unlike in the tree view and list
// view versions.
inline BOOL Header_GetItemRect(HWND hwnd, int iItem, RECT* lprc) {
  return (BOOL)SendMessageA(hwnd, HDM_GETITEMRECT, (WPARAM)iItem, (LPARAM)(lprc));
}
