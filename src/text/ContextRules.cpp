#include "text/ContextRules.h"

#include "text/Lines.h"

#include <utility>

namespace ContextRules {

namespace {

/// The kinds and the number of fields of each, its name counted.
constexpr std::pair<std::string_view, std::size_t> kKinds[] = {
    {"set", 3},        {"after-numeral", 4}, {"after-word", 5}, {"after-piece", 5},
    {"before-piece", 4}, {"run-end", 3},     {"neighbours", 5},
};

} // namespace

std::vector<std::vector<std::string>> Read(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    TLineSplitter lines(text);
    std::size_t number = 0;
    for (std::string_view line; lines.Next(line);) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.emplace_back(line.substr(from, tab == line.npos ? line.npos : tab - from));
            if (tab == line.npos)
                break;
            from = tab + 1;
        }
        const auto fail = [&](const std::string& why) {
            return TError("line " + std::to_string(number) + ": " + why);
        };
        std::size_t expected = 0;
        for (const auto& [kind, count] : kKinds)
            if (fields[0] == kind)
                expected = count;
        if (expected == 0)
            throw fail("no kind of rule: '" + fields[0] + "'");
        if (fields.size() != expected)
            throw fail("'" + fields[0] + "' has " + std::to_string(expected - 1) + " fields, not " +
                       std::to_string(fields.size() - 1));
        for (const std::string& field : fields)
            if (field.empty())
                throw fail("an empty field");
        out.push_back(std::move(fields));
    }
    return out;
}

} // namespace ContextRules
