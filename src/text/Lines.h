// The lines of a text that ends its lines with LF (the word table, the user's word list), one after
// the other, with their numbers for messages.
#pragma once

#include <cstddef>
#include <string_view>

class TLineSplitter {
public:
    explicit TLineSplitter(std::string_view text) : text(text) {}

    /// The next line without its LF; false after the last one.
    bool Next(std::string_view& line) {
        if (start >= text.size())
            return false;
        std::size_t end = text.find('\n', start);
        if (end == text.npos)
            end = text.size();
        line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        return true;
    }
    /// The number of the line Next gave last, from 1; 0 before the first.
    std::size_t Number() const { return number; }

private:
    std::string_view text;
    std::size_t start = 0;
    std::size_t number = 0;
};
