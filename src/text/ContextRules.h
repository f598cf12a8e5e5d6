// The context rules' file format (resources/context-rules.txt, which describes it in its header): its
// lines as fields, each line checked for a kind that the word mode knows and the fields that kind has.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ContextRules {

/// A line of rules that cannot be read; the message names the line and what is wrong.
class TError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The fields of each line that is not a comment or blank, split at tabs; the first is its kind ("set",
/// "after-numeral", ...). Throws TError for a line of another kind, with too few or too many fields or
/// an empty one.
std::vector<std::vector<std::string>> Read(std::string_view text);

} // namespace ContextRules
