// The shell: ShellExecute through file associations in the registry.
//
// HKEY_CLASSES_ROOT\.<ext> names a class by its default value; HKEY_CLASSES_ROOT\<class>\shell\<verb>
// holds either a value "Handler" naming one of the shell's in-process handlers ("PrintText": the
// text file is laid out on the pages of the default printer), or a subkey "command" whose default
// value is the command: the program's path, then its arguments, each quoted with double quotes
// when it holds spaces; "%1" (or a lone %1) becomes the document's native path. The command runs
// from that argument list, never through a shell's command line, and ShellExecute does not wait
// for it.
//
// Results of 32 or less are failures, as Windows gives them: 2 the document (or the program) does
// not exist, 3 its directory does not exist, 5 it cannot be read or printed, 8 out of memory,
// 31 no association for the verb. Success is 42.
#pragma once

#include "kernel/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

extern "C" {
// lpOperation NULL means "open". hwnd, lpParameters, lpDirectory and nShowCmd are accepted and
// not used: documents print without windows here.
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
}
#define ShellExecute ShellExecuteA

namespace qv::shell {

// Associates ".TXT" with the class "txtfile", whose "print" verb is the PrintText handler.
// True when every registry write succeeded.
bool register_text_files();

}  // namespace qv::shell
