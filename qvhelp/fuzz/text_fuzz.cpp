// Fuzzes the helpers that take outside text: the macro engine with a table taken from the input,
// caller numbers and city codes, in both code pages, into small output buffers. Each result must
// be one the functions document, and a success must leave a terminated text within the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvhelp/qvhelp.h"
#include "text/codepage.h"

namespace {

bool terminated(const std::vector<char>& out) { return std::memchr(out.data(), '\0', out.size()) != nullptr; }

}  // namespace

// Input: a flags byte (code page), an output size byte, then NUL-separated texts: the input text,
// then token/text pairs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  qv::text::set_code_page(data[0] & 1 ? qv::text::kShiftJis : qv::text::kWindowsLatin1);
  const int out_size = data[1] % 96 + 1;
  std::vector<std::string> parts(1);
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0) parts.emplace_back();
    else parts.back() += static_cast<char>(data[i]);
  }
  std::vector<MACRO_ENTRY> table;
  for (size_t i = 1; i + 1 < parts.size() && table.size() < 8; i += 2)
    table.push_back({parts[i].c_str(), parts[i + 1].c_str()});
  table.push_back({nullptr, nullptr});

  std::vector<char> out(static_cast<size_t>(out_size), 'x');
  for (auto run : {qvhelpExpandMacro, qvhelpCollapseMacro}) {
    const int result = run(parts[0].c_str(), out.data(), out_size, table.data());
    if (result != 0 && result != -2 && result != -3) std::abort();
    if (result == 0 && !terminated(out)) std::abort();
  }
  std::fill(out.begin(), out.end(), 'x');
  if (qvhelpTranslateCallerIdNumber(parts[0].c_str(), out.data(), out_size) && !terminated(out)) std::abort();
  qvhelpCompareCityCodes(parts[0].c_str(), parts.size() > 1 ? parts[1].c_str() : "");
  return 0;
}
