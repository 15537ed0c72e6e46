// The rich edit control ("RICHEDIT"): a multi-line edit control whose text is streamed in and
// out as plain text or Rich Text Format. It keeps characters and paragraph breaks only; RTF that
// is read loses its formatting, and RTF that is written uses one font.
//
// The class is not registered by the layer's start-up, as on Windows, where the host loads the
// control's library: a host calls qv::user::register_rich_edit_class() first.
//
// Streaming in replaces the text (or the selection with SFF_SELECTION) only when the whole
// stream was read without error; otherwise the text stays as it was and dwError is set — to the
// callback's nonzero result, or to ERROR_INVALID_DATA for RTF that cannot be read (a document
// not beginning with "{\rtf" is taken as plain text), or ERROR_BUFFER_OVERFLOW for a stream
// over 16 MiB. Plain text keeps its bytes except NULs; "\r", "\n" and "\r\n" become "\r\n".
#pragma once

#include "kernel/types.h"
#include "user/controls.h"
#include "user/windows.h"

#define RICHEDIT_CLASS10A "RICHEDIT"
#define RICHEDIT_CLASSA "RichEdit20A"

#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SFF_PLAINRTF 0x4000
#define SFF_SELECTION 0x8000

// Event mask: EN_CHANGE and EN_UPDATE reach the parent only with ENM_CHANGE and ENM_UPDATE.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000

typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

#pragma pack(push, 4)
typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;  // -1: to the end
} CHARRANGE;

typedef struct _textrange {
  CHARRANGE chrg;
  LPSTR lpstrText;
} TEXTRANGEA;
typedef TEXTRANGEA TEXTRANGE;

// The callback reads (EM_STREAMIN) or takes (EM_STREAMOUT) up to cb bytes at pbBuff, stores how
// many in *pcb and returns 0 to go on; reading 0 bytes ends the stream, a nonzero result stops
// it with dwError set to that value.
typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;
#pragma pack(pop)

static_assert(sizeof(EDITSTREAM) == (sizeof(void*) == 8 ? 20 : 12));
static_assert(sizeof(TEXTRANGEA) == (sizeof(void*) == 8 ? 16 : 12));

namespace qv::user {

// Registers "RICHEDIT" (and "RichEdit20A"). Idempotent; true once the classes exist.
bool register_rich_edit_class();

}  // namespace qv::user
