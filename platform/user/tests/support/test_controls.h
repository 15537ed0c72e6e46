// Minimal stand-ins for a push button, radio button and edit, registered under their own class
// names, so that the dialog manager's tests depend only on the messages it sends and reads.
#pragma once

#include <string>
#include <vector>

#include "user/windows.h"

namespace qv::user::test {

// "QvButton": style low nibble 0 push, 1 default push, 9 auto radio. Answers WM_GETDLGCODE,
// BM_GETCHECK/BM_SETCHECK/BM_SETSTYLE/BM_CLICK; a click (or BM_CLICK) checks a radio button and
// sends BN_CLICKED to the parent.
// "QvEdit": keeps WM_CHAR characters in its text, answers DLGC_WANTCHARS | DLGC_HASSETSEL |
// DLGC_WANTARROWS, and counts EM_SETSEL (0, -1) in its user data.
void register_test_controls();

// What the controls' WM_CREATE saw as creation data (the size word and the bytes after it).
std::vector<unsigned char>& last_creation_data();

}  // namespace qv::user::test
