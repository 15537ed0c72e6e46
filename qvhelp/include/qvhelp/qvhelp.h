// qvhelp: typed access to the product's registry settings (machine-wide and per-user values under
// the product key, named configurations with line subkeys), the INI migration, phone-interface
// skins, dial-string translation, and the formatting helpers over the product resource library.
//
// What every caller can rely on:
//  - The product key is "SOFTWARE\Varnex Corporation\" + the name given to qvhelpSetProductName,
//    under HKEY_LOCAL_MACHINE (Local) or HKEY_CURRENT_USER (User). Set the name before any setting
//    is read. A subkey argument is "" (the product key itself) or starts with a backslash.
//  - Integers are stored as 4-byte REG_BINARY values, texts as REG_SZ without their NUL.
//  - The plain registry getters succeed only for an existing value of their type that fits; on
//    failure the caller's buffer is untouched. A text returned with TRUE always ends in NUL within
//    the caller's size; a text that would fill the buffer exactly gives FALSE, never a cut text.
//  - Configuration and skin names become key names: an empty name, one holding a backslash, and a
//    configuration name of more than 63 characters are refused by every function that builds a key
//    from them. A NULL configuration argument means the current configuration.
//  - Counts below zero report failures: -1 a resource library, template or argument is missing,
//    -2 the output buffer is too small, -3 out of memory.
//  - Nothing here traces, shows a message or takes a lock; every call reads the registry afresh.
#pragma once

#include "kernel/types.h"

// Every export has C linkage under its own name, for hosts that find it with GetProcAddress.
extern "C" {

// Product key and plain registry access.
BOOL WINAPI qvhelpSetProductName(LPCSTR lpszProductName);
// The name without its backslash, cut to nSize - 2 characters; TRUE.
BOOL WINAPI qvhelpGetProductName(LPSTR lpszBuffer, int nSize);

BOOL WINAPI qvhelpGetRegistryLocalBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize);
BOOL WINAPI qvhelpGetRegistryLocalDWord(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize);
BOOL WINAPI qvhelpGetRegistryLocalString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPSTR lpszBuffer, DWORD dwSize);
BOOL WINAPI qvhelpGetRegistryUserBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPVOID lpBuffer, DWORD dwSize);
BOOL WINAPI qvhelpGetRegistryUserString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPSTR lpszBuffer, DWORD dwSize);
// Setters create the key when it is missing.
BOOL WINAPI qvhelpSetRegistryLocalBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCVOID lpData, DWORD dwSize);
BOOL WINAPI qvhelpSetRegistryLocalString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCSTR lpszText);
BOOL WINAPI qvhelpSetRegistryUserBinary(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCVOID lpData, DWORD dwSize);
BOOL WINAPI qvhelpSetRegistryUserString(LPCSTR lpszSubKey, LPCSTR lpszValueName, LPCSTR lpszText);
// Any root and full path; the same rules as the product getters and setters.
BOOL WINAPI qvhelpGetRegistryString(HKEY hRoot, LPCSTR lpszPath, LPCSTR lpszValueName, LPSTR lpszBuffer,
                                    DWORD dwSize);
BOOL WINAPI qvhelpSetRegistryString(HKEY hRoot, LPCSTR lpszPath, LPCSTR lpszValueName, LPCSTR lpszText);
// TRUE when the key opens for reading values; hRoot stays open.
BOOL WINAPI qvhelpRegistrySubKeyExists(HKEY hRoot, LPCSTR lpszPath);
// Stores the command under HKCU "Software\Microsoft\Windows\CurrentVersion\RunOnce". Nothing on
// this platform runs it.
BOOL WINAPI qvhelpSetupRunOnce(LPCSTR lpszValueName, LPCSTR lpszCommandLine);

// Configurations: "\Configurations\<name>" per user, "\Ring<line>" below it for lines above 0.
BOOL WINAPI qvhelpGetCurrentConfigurationName(LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelpSetCurrentConfigurationName(LPCSTR lpszName);
BOOL WINAPI qvhelpGetConfigKey(LPCSTR lpszConfig, LPSTR lpszBuffer, int nSize);
// FALSE and "" when the key does not fit nSize bytes with its NUL.
BOOL WINAPI qvhelpGetConfigLineKey(LPCSTR lpszConfig, int nLine, LPSTR lpszBuffer, int nSize);
// Without a current configuration to be had (no "Current Configuration" and no default name),
// NULL names the key "\Configurations\" itself.
// The getters give the default when the value is missing, of another type or too large, and
// return FALSE only when the key cannot be built: a refused name leaves the output untouched, a
// current name holding a backslash still gives the default. A default text that does not fit
// gives "" and FALSE.
BOOL WINAPI qvhelpGetConfigInt(LPCSTR lpszConfig, LPCSTR lpszValueName, int nDefault, int* pnValue);
BOOL WINAPI qvhelpGetConfigString(LPCSTR lpszConfig, LPCSTR lpszValueName, LPCSTR lpszDefault, LPSTR lpszBuffer,
                                  int nSize);
BOOL WINAPI qvhelpGetConfigLineInt(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, int nDefault, int* pnValue);
BOOL WINAPI qvhelpGetConfigLineString(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, LPCSTR lpszDefault,
                                      LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelpSetConfigInt(LPCSTR lpszConfig, LPCSTR lpszValueName, int nValue);
BOOL WINAPI qvhelpSetConfigString(LPCSTR lpszConfig, LPCSTR lpszValueName, LPCSTR lpszText);
BOOL WINAPI qvhelpSetConfigLineInt(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, int nValue);
BOOL WINAPI qvhelpSetConfigLineString(LPCSTR lpszConfig, int nLine, LPCSTR lpszValueName, LPCSTR lpszText);
BOOL WINAPI qvhelpAddConfiguration(LPCSTR lpszName);
// Deletes the configuration with its line keys. When it was current, the first remaining
// configuration becomes current; removing the last one while it is current gives FALSE.
BOOL WINAPI qvhelpRemoveConfiguration(LPCSTR lpszName);
// Refills the combo box with the configurations' names and returns how many; 0 and the combo box
// untouched without a "\Configurations" key. An empty tree gets the current (default)
// configuration made and listed, and gives 0.
int WINAPI qvhelpEnumConfigurations_ComboBox(HWND hComboBox);
// At least 1; -1 when the tree cannot be read.
int WINAPI qvhelpGetConfigurationCount();

// Named settings of the current configuration.
BOOL WINAPI qvhelpEnableSpeechRecognition(int nEnable);
BOOL WINAPI qvhelpLoadSpeechRecognitionNextTime(int nLoad);
BOOL WINAPI qvhelpEnableTextToSpeech(int nEnable);
BOOL WINAPI qvhelpLoadTextToSpeechNextTime(int nLoad);
BOOL WINAPI qvhelpIsSpeechRecognitionEnabled();
BOOL WINAPI qvhelpIsSpeechRecognitionLoadedNextTime();
BOOL WINAPI qvhelpIsTextToSpeechEnabled();
BOOL WINAPI qvhelpIsTextToSpeechLoadedNextTime();
BOOL WINAPI qvhelp32SetSpeechRecognitionEngineName(LPCSTR lpszName);
BOOL WINAPI qvhelp32SetTextToSpeechEngineName(LPCSTR lpszName);
BOOL WINAPI qvhelp32GetSpeechRecognitionEngineName(LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelp32GetTextToSpeechEngineName(LPSTR lpszBuffer, int nSize);
// The stored "ToolTips" integer as it is (default 1).
BOOL WINAPI qvhelpAreToolTipsEnabled();
// Bytes: the stored megabytes (default 1) times 2^20, at most 0xFFFFFFFF.
BOOL WINAPI qvhelpGetDiskSpaceWarningLevel(LPDWORD pdwBytes);
// Stores whole megabytes, rounded down.
BOOL WINAPI qvhelpSetDiskSpaceWarningLevel(DWORD dwBytes);
// TRUE when the free space of the default directory's drive is below the warning level, or when
// the level or that free space cannot be read; FALSE without a default directory or a known drive.
BOOL WINAPI qvhelpIsDiskFull();
BOOL WINAPI qvhelpGetDefaultRecordQuality(LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelpGetQuorvaneRecordQuality(LPSTR lpszBuffer, int nSize);
// Machine-wide "DefaultDir"; when that value is absent, "DefaultDir" of section "Quorvane" of
// QUORVANE.INI, written back to the registry. TRUE when the result is not empty.
BOOL WINAPI qvhelpGetDefaultDirectory(LPSTR lpszBuffer, int nSize);
// "<PromptsDir>\P<number>.WAV"; FALSE when "PromptsDir" is missing or the name does not fit.
BOOL WINAPI qvhelpGetPromptFilename(DWORD dwPrompt, LPSTR lpszBuffer, int nSize);
// Per-user binary records under "\Fonts"; their layout is the caller's.
BOOL WINAPI qvhelpGetFont(LPCSTR lpszFontName, LPVOID lpBuffer, DWORD dwSize);
BOOL WINAPI qvhelpSetFont(LPCSTR lpszFontName, LPCVOID lpData, DWORD dwSize);

// Migration of the configurations of QUORVANE.INI into the registry. Each returns TRUE when
// everything moved; what did not move stays in the INI file for the next run, and a value that
// the INI file lacks never replaces one already in the registry.
int WINAPI qvhelpMoveConfigurationsToRegistry();
int WINAPI qvhelpMoveConfigurationSectionToRegistry(LPCSTR lpszConfig);

// Phone-interface skins, registered machine-wide under "\CPI\<name>".
#define CPIINFO_AUTOANSWER 1
#define CPIINFO_FILENAME 2
#define CPIINFO_INSTALLSFAXDRIVER 3
#define CPIINFO_SPLASHBITMAP 4

// Character sets in a skin's resource library.
#define IDS_CPI_DIALFROM 2101
#define IDS_CPI_DIALTO 2102
#define IDS_CPI_PASSWORDFROM 2103
#define IDS_CPI_PASSWORDTO 2104
#define IDS_CPI_DIALABLE 2105
#define IDS_CPI_READABLE 2106

// Per-user "CurrentCpi", else machine-wide "DefaultCpi", cut to nSize - 2 characters; FALSE with
// the buffer untouched when neither exists.
BOOL WINAPI qvhelpGetCurrentCpiName(LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelpSetCurrentCpiName(LPCSTR lpszName);
// A CPIINFO_ value of the current skin's record.
BOOL WINAPI qvhelpGetCurrentCpiInfo(UINT nSelector, LPVOID lpBuffer, DWORD dwSize);
// The current skin's resource library, loaded anew; the caller frees it. NULL on failure.
HMODULE WINAPI qvhelpLoadCPIResources();
int WINAPI qvhelpCountDialableCharacters(LPCSTR lpszText);
int WINAPI qvhelpCountReadableCharacters(LPCSTR lpszText);
// Each returns the number of characters kept or translated.
int WINAPI qvhelpDropNonDialableCharacters(LPCSTR lpszText, LPSTR lpszBuffer, int nSize);
int WINAPI qvhelpTranslateDialString(LPCSTR lpszText, LPSTR lpszBuffer, int nSize);
int WINAPI qvhelpTranslatePasswordString(LPCSTR lpszText, LPSTR lpszBuffer, int nSize);
// The skin string "red,green,blue" as RGB(red, green, blue), each modulo 256; (COLORREF)-1 on
// failure.
COLORREF WINAPI qvhelpGetCpiColorValue(UINT nStringId);
// The font that a skin string describes ("face,height,width,escapement,orientation,weight,italic,
// underline,strike-out,charset,out precision,clip precision,quality,pitch and family"), shared by
// every string of the same text; NULL when it cannot be had. Release each with
// qvhelpDestroyCpiFont; the font is deleted with its last release.
HFONT WINAPI qvhelpCreateCpiFont(UINT nStringId);
// FALSE for a font the cache does not hold.
BOOL WINAPI qvhelpDestroyCpiFont(HFONT hFont);

// The product resource library (machine-wide "ResourceDll"; when absent, "ResourceDLL" of section
// "Quorvane" of QUORVANE.INI, written back), loaded anew on every call; the caller frees it.
HMODULE WINAPI qvhelpLoadQuorvaneResources();
// String-id bases of the helper texts (950) and the formatting templates (900); 0 is ignored.
void WINAPI qvhelpSetQvhelpResourceBase(UINT nBase);
void WINAPI qvhelpSetIntlResourceBase(UINT nBase);

// One replacement of a macro table; a table ends with an entry whose token is NULL.
typedef struct tagMACRO_ENTRY {
  LPCSTR lpszToken;
  LPCSTR lpszText;
} MACRO_ENTRY, *LPMACRO_ENTRY;
static_assert(sizeof(MACRO_ENTRY) == (sizeof(void*) == 8 ? 16 : 8));

// Replaces every token by its text, entry after entry, each until none is left (input and output
// may be one buffer): 0, -2 when a text does not fit, -3 out of memory, -1 for a NULL argument.
int WINAPI qvhelpExpandMacro(LPCSTR lpszInput, LPSTR lpszOutput, int nSize, const MACRO_ENTRY* pTable);
// The same with each entry's text replaced by its token.
int WINAPI qvhelpCollapseMacro(LPCSTR lpszInput, LPSTR lpszOutput, int nSize, const MACRO_ENTRY* pTable);
// Templates of the product resource library with "\Date" and "\Time", "\First" and "\Last",
// "\Hours", "\Minutes", "\Seconds" and their zero-filled "\Z" forms. Only the low 16 bits of a
// style count. A NULL time is the current local time.
int WINAPI qvhelpGetFormattedDateTime(UINT nStyle, const SYSTEMTIME* pTime, DWORD dwDateFlags, DWORD dwTimeFlags,
                                      LPSTR lpszBuffer, int nSize);
int WINAPI qvhelpGetFormattedName(UINT nStyle, LPCSTR lpszFirst, LPCSTR lpszLast, LPSTR lpszBuffer, int nSize);
int WINAPI qvhelpGetFormattedTimeSpan(int nHours, int nMinutes, int nSeconds, LPSTR lpszBuffer, int nSize);
// Rich text through a hidden "RICHEDIT" control, whose class the host registers; they run on the
// thread that owns the host's windows. A failed conversion may leave a partial target file.
BOOL WINAPI qvhelpConvertASCIItoRTF(LPCSTR lpszTextPath, LPCSTR lpszRtfPath);
// FALSE at once, creating nothing, when the source is not RTF.
BOOL WINAPI qvhelpConvertRTFtoASCII(LPCSTR lpszRtfPath, LPCSTR lpszTextPath);
// TRUE when the file begins with "{\rtf" (case-sensitive).
BOOL WINAPI qvhelpIsFileRTF(LPCSTR lpszPath);
// TRUE when the file is RTF, loads without error and holds no characters.
BOOL WINAPI qvhelpIsRtfFileEmpty(LPCSTR lpszPath);

// Context menus: grayed commands (not merely disabled ones), leading and trailing separators
// and all but one of each run of separators are deleted in place.
void WINAPI qvhelpCleanUpContextMenu(HMENU hMenu);
// A new popup menu (bPopup nonzero) or menu bar with the same texts, identifiers and nested
// popups, every item enabled and unchecked; NULL when it cannot be made.
HMENU WINAPI qvhelpCopyMenu(HMENU hMenu, BOOL bPopup);

// Printers: the name of the local printer carrying the default attribute, cut to nSize - 2
// characters (FALSE and "" when none does; FALSE with the buffer untouched when there are no
// printers), and giving that attribute to one.
BOOL WINAPI qvhelpGetDefaultPrinter(LPSTR lpszBuffer, int nSize);
BOOL WINAPI qvhelpSetDefaultPrinter(LPCSTR lpszPrinterName);

// Ten digits become "+1 (AAA) BBB-CCCC" (needs 18 bytes); any other number is copied, cut to
// nSize - 2 characters.
BOOL WINAPI qvhelpTranslateCallerIdNumber(LPCSTR lpszNumber, LPSTR lpszBuffer, int nSize);
// TRUE when the text between the number's parentheses equals the code, ignoring case.
BOOL WINAPI qvhelpCompareCityCodes(LPCSTR lpszNumber, LPCSTR lpszCityCode);

}  // extern "C"
