// Reads arbitrary bytes as a delimited text file: every record forward and split into fields,
// then backward from the end. Byte 0 sets quoting (bit 0) and the qualifier (bits 1-2: double
// quote, single quote, byte 1), byte 1 is a delimiter beside the comma, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "delimited_file.h"
#include "fuzz_root.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> file(data + 2, size - 2);
  qv::fuzz::fresh_root({{"drive_c/IN.TXT", file}});
  try {
    CDelimitedFile in("C:\\IN.TXT", CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    in.AddDelimiter(',');
    in.AddDelimiter(data[1]);
    const char qualifiers[] = {'"', '\'', static_cast<char>(data[1]), static_cast<char>(data[1])};
    if (data[0] & 1) in.SetQuoteChar(qualifiers[(data[0] >> 1) & 3]);

    const int lines = in.GetLineCount();
    int records = 0;
    CString line, field;
    for (LONG pos = in.ReadRecord(line, 0); pos != -1; pos = in.ReadRecord(line, pos)) {
      check(++records <= lines);
      const int length = line.GetLength();
      int taken = 0;
      for (int before = line.GetLength(); in.GetNextField(line, field); before = line.GetLength()) {
        check(line.GetLength() < before);  // every field consumes the line
        taken += field.GetLength();
      }
      check(taken <= length);
    }
    check(records == lines);

    LONG at = static_cast<LONG>(in.GetLength());
    for (int steps = 0; at > 0; ++steps) {
      const LONG start = in.GetPreviousRecord(line, at);
      check(start != -1 && start < at && steps <= lines);
      at = start;
    }
  } catch (CFileException* e) {
    e->Delete();
  }
  return 0;
}
