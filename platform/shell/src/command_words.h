// The words of a verb's command from the file associations (internal).
#pragma once

#include <string>
#include <vector>

namespace qv::shell {

// The command's words, each a run of non-blanks or text between double quotes (the quotes
// dropped), with every word "%1" after the first replaced by the document. The program is the
// first word.
std::vector<std::string> command_words(const std::string& command, const std::string& document);

}  // namespace qv::shell
