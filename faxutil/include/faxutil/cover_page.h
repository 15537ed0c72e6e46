// Cover pages: the test for a cover-page file. A cover-page file is an archive of the drawing
// objects in faxutil/cover_objects.h, written by a cover-page editor outside the library.
#pragma once

#include "faxutil/cover_objects.h"
#include "kernel/types.h"

// 1 when the file at lpszPath begins with the cover-page signature (and is longer than 36
// bytes); 0 otherwise, also for a missing or unopenable file.
int WINAPI IsQVPFile(LPCSTR lpszPath);
