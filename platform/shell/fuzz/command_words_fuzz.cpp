// Fuzzes the reading of a "print" (or any verb's) command from the file associations: the input
// is the command, then the document's path after the part marker. The words must hold no quote,
// and written out again, each between quotes, they must read back as the same words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command_words.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  // A registry text ends at its first NUL.
  const std::string command(reinterpret_cast<const char*>(parts[0].data()), parts[0].size());
  const std::string document(reinterpret_cast<const char*>(parts[1].data()), parts[1].size());
  const auto words = qv::shell::command_words(command.c_str(), document);
  if (document.find('"') != std::string::npos) return 0;
  std::string again;
  for (const std::string& word : words) {
    if (word.find('"') != std::string::npos) std::abort();
    again += (again.empty() ? "\"" : " \"") + word + "\"";
  }
  if (qv::shell::command_words(again, document) != words) std::abort();
  return 0;
}
