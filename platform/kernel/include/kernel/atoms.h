// The global atom table: names of up to 255 characters, matched ignoring case, with reference
// counts; integer atoms (MAKEINTATOM(n) or "#n", 1 <= n < 0xC000) stand for themselves.
// The table belongs to this process (there is no system-wide table to share).
#pragma once

#include "kernel/types.h"

#define MAXINTATOM 0xC000

// 0 on failure: an empty or over-long name, an integer atom out of range, a full table.
ATOM WINAPI GlobalAddAtomA(LPCSTR lpString);
// 0 with ERROR_FILE_NOT_FOUND when the name is not in the table.
ATOM WINAPI GlobalFindAtomA(LPCSTR lpString);
// Copies at most nSize - 1 characters and the NUL; returns the characters copied (0 on failure).
UINT WINAPI GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
// Drops one reference; 0 on success, the atom on failure. Integer atoms always succeed.
ATOM WINAPI GlobalDeleteAtom(ATOM nAtom);

#define GlobalAddAtom GlobalAddAtomA
#define GlobalFindAtom GlobalFindAtomA
#define GlobalGetAtomName GlobalGetAtomNameA
