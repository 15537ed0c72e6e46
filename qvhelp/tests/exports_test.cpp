// The exports, found by name in the built library and called through the pointers.
#include <cstring>

#include "named_exports.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"

namespace qvhelp::test {
namespace {

using QvhelpExports = QvhelpTest;

// Checks the library as a client would that binds to it at run time: each function is looked up by
// its exported name, and a few are then called through the pointers found. The first test covers
// the list of names, the second loads the library itself and exercises calls with different
// signatures. Results of those calls are partly read back through the directly linked functions,
// so both ways in must reach the same stored settings. Each test gives back the module handle it
// obtained.
TEST_F(QvhelpExports, EveryExportIsFoundByItsOwnName) {
  // The names stand in plain ASCII order, capitals before small letters, which is why the Section
  // variant of MoveConfiguration comes before the plural one. Keep a new entry in its place so
  // that a missing name is easy to spot. The helper returns the module handle, which this test
  // then owns.
  HMODULE module = qv::test::expect_named_exports(
      QVHELP_LIBRARY, {
          QV_NAMED_EXPORT(qvhelp32GetSpeechRecognitionEngineName),
          QV_NAMED_EXPORT(qvhelp32GetTextToSpeechEngineName),
          QV_NAMED_EXPORT(qvhelp32SetSpeechRecognitionEngineName),
          QV_NAMED_EXPORT(qvhelp32SetTextToSpeechEngineName),
          QV_NAMED_EXPORT(qvhelpAddConfiguration),
          QV_NAMED_EXPORT(qvhelpAreToolTipsEnabled),
          QV_NAMED_EXPORT(qvhelpCleanUpContextMenu),
          QV_NAMED_EXPORT(qvhelpCollapseMacro),
          QV_NAMED_EXPORT(qvhelpCompareCityCodes),
          QV_NAMED_EXPORT(qvhelpConvertASCIItoRTF),
          QV_NAMED_EXPORT(qvhelpConvertRTFtoASCII),
          QV_NAMED_EXPORT(qvhelpCopyMenu),
          QV_NAMED_EXPORT(qvhelpCountDialableCharacters),
          QV_NAMED_EXPORT(qvhelpCountReadableCharacters),
          QV_NAMED_EXPORT(qvhelpCreateCpiFont),
          QV_NAMED_EXPORT(qvhelpDestroyCpiFont),
          QV_NAMED_EXPORT(qvhelpDropNonDialableCharacters),
          QV_NAMED_EXPORT(qvhelpEnableSpeechRecognition),
          QV_NAMED_EXPORT(qvhelpEnableTextToSpeech),
          QV_NAMED_EXPORT(qvhelpEnumConfigurations_ComboBox),
          QV_NAMED_EXPORT(qvhelpExpandMacro),
          QV_NAMED_EXPORT(qvhelpGetConfigInt),
          QV_NAMED_EXPORT(qvhelpGetConfigKey),
          QV_NAMED_EXPORT(qvhelpGetConfigLineInt),
          QV_NAMED_EXPORT(qvhelpGetConfigLineKey),
          QV_NAMED_EXPORT(qvhelpGetConfigLineString),
          QV_NAMED_EXPORT(qvhelpGetConfigString),
          QV_NAMED_EXPORT(qvhelpGetConfigurationCount),
          QV_NAMED_EXPORT(qvhelpGetCpiColorValue),
          QV_NAMED_EXPORT(qvhelpGetCurrentConfigurationName),
          QV_NAMED_EXPORT(qvhelpGetCurrentCpiInfo),
          QV_NAMED_EXPORT(qvhelpGetCurrentCpiName),
          QV_NAMED_EXPORT(qvhelpGetDefaultDirectory),
          QV_NAMED_EXPORT(qvhelpGetDefaultPrinter),
          QV_NAMED_EXPORT(qvhelpGetDefaultRecordQuality),
          QV_NAMED_EXPORT(qvhelpGetDiskSpaceWarningLevel),
          QV_NAMED_EXPORT(qvhelpGetFont),
          QV_NAMED_EXPORT(qvhelpGetFormattedDateTime),
          QV_NAMED_EXPORT(qvhelpGetFormattedName),
          QV_NAMED_EXPORT(qvhelpGetFormattedTimeSpan),
          QV_NAMED_EXPORT(qvhelpGetProductName),
          QV_NAMED_EXPORT(qvhelpGetPromptFilename),
          QV_NAMED_EXPORT(qvhelpGetQuorvaneRecordQuality),
          QV_NAMED_EXPORT(qvhelpGetRegistryLocalBinary),
          QV_NAMED_EXPORT(qvhelpGetRegistryLocalDWord),
          QV_NAMED_EXPORT(qvhelpGetRegistryLocalString),
          QV_NAMED_EXPORT(qvhelpGetRegistryString),
          QV_NAMED_EXPORT(qvhelpGetRegistryUserBinary),
          QV_NAMED_EXPORT(qvhelpGetRegistryUserString),
          QV_NAMED_EXPORT(qvhelpIsDiskFull),
          QV_NAMED_EXPORT(qvhelpIsFileRTF),
          QV_NAMED_EXPORT(qvhelpIsRtfFileEmpty),
          QV_NAMED_EXPORT(qvhelpIsSpeechRecognitionEnabled),
          QV_NAMED_EXPORT(qvhelpIsSpeechRecognitionLoadedNextTime),
          QV_NAMED_EXPORT(qvhelpIsTextToSpeechEnabled),
          QV_NAMED_EXPORT(qvhelpIsTextToSpeechLoadedNextTime),
          QV_NAMED_EXPORT(qvhelpLoadCPIResources),
          QV_NAMED_EXPORT(qvhelpLoadQuorvaneResources),
          QV_NAMED_EXPORT(qvhelpLoadSpeechRecognitionNextTime),
          QV_NAMED_EXPORT(qvhelpLoadTextToSpeechNextTime),
          QV_NAMED_EXPORT(qvhelpMoveConfigurationSectionToRegistry),
          QV_NAMED_EXPORT(qvhelpMoveConfigurationsToRegistry),
          QV_NAMED_EXPORT(qvhelpRegistrySubKeyExists),
          QV_NAMED_EXPORT(qvhelpRemoveConfiguration),
          QV_NAMED_EXPORT(qvhelpSetConfigInt),
          QV_NAMED_EXPORT(qvhelpSetConfigLineInt),
          QV_NAMED_EXPORT(qvhelpSetConfigLineString),
          QV_NAMED_EXPORT(qvhelpSetConfigString),
          QV_NAMED_EXPORT(qvhelpSetCurrentConfigurationName),
          QV_NAMED_EXPORT(qvhelpSetCurrentCpiName),
          QV_NAMED_EXPORT(qvhelpSetDefaultPrinter),
          QV_NAMED_EXPORT(qvhelpSetDiskSpaceWarningLevel),
          QV_NAMED_EXPORT(qvhelpSetFont),
          QV_NAMED_EXPORT(qvhelpSetIntlResourceBase),
          QV_NAMED_EXPORT(qvhelpSetProductName),
          QV_NAMED_EXPORT(qvhelpSetQvhelpResourceBase),
          QV_NAMED_EXPORT(qvhelpSetRegistryLocalBinary),
          QV_NAMED_EXPORT(qvhelpSetRegistryLocalString),
          QV_NAMED_EXPORT(qvhelpSetRegistryString),
          QV_NAMED_EXPORT(qvhelpSetRegistryUserBinary),
          QV_NAMED_EXPORT(qvhelpSetRegistryUserString),
          QV_NAMED_EXPORT(qvhelpSetupRunOnce),
          QV_NAMED_EXPORT(qvhelpTranslateCallerIdNumber),
          QV_NAMED_EXPORT(qvhelpTranslateDialString),
          QV_NAMED_EXPORT(qvhelpTranslatePasswordString),
      });
  ASSERT_NE(module, nullptr);
  // Balances the load behind the handle that the helper returned.
  EXPECT_TRUE(FreeLibrary(module));
}

// Finding a name proves nothing about what stands behind it, so this test calls several of the
// functions and checks what they did.
TEST_F(QvhelpExports, CallsThroughThePointersWork) {
  HMODULE module = LoadLibraryA(QVHELP_LIBRARY);
  ASSERT_NE(module, nullptr);
  // Binds the module once, so that the calls below differ only in name and signature.
  auto find = [&](const char* name) { return qv::test::find_export(module, name); };

  // A looked-up address carries no type. The signature in each cast has to be kept equal to the
  // declaration in qvhelp.h by hand, because the compiler cannot notice a difference here.
  ASSERT_TRUE(reinterpret_cast<BOOL (*)(LPCSTR)>(find("qvhelpSetProductName"))("Pointer"));
  char name[32] = {};
  // The name set by the call before comes back through a second pointer, so the two exports must
  // share their state.
  ASSERT_TRUE(reinterpret_cast<BOOL (*)(LPSTR, int)>(find("qvhelpGetProductName"))(name, sizeof name));
  EXPECT_STREQ(name, "Pointer");

  write_ini("QUORVANE.INI", "[Config:Lab]\r\nAnswerRings=7\r\n");
  // The section is moved by its bare name Lab, without the Config: prefix it has in the INI file.
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR)>(find("qvhelpMoveConfigurationSectionToRegistry"))("Lab"), 1);
  int rings = 0;
  // This call goes through the linked function and not through a pointer. Both rings and the
  // fourth argument are 0, and a moved configuration without the key would hold 4, so 7 can only
  // have come from the INI file.
  ASSERT_TRUE(qvhelpGetConfigLineInt("Lab", 1, "AnswerRings", 0, &rings));
  EXPECT_EQ(rings, 7);

  // The code is compared with the text in parentheses, here 503.
  EXPECT_TRUE(reinterpret_cast<BOOL (*)(LPCSTR, LPCSTR)>(find("qvhelpCompareCityCodes"))("(503) 555-1234", "503"));
  char number[32] = {};
  // The ten digits gain a prefix and punctuation and become 17 characters, which fit the 32-byte
  // buffer with their terminator.
  ASSERT_TRUE(reinterpret_cast<BOOL (*)(LPCSTR, LPSTR, int)>(find("qvhelpTranslateCallerIdNumber"))(
      "5035551234", number, sizeof number));
  EXPECT_STREQ(number, "+1 (503) 555-1234");
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace qvhelp::test
