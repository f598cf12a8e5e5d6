// UTF-8, decoded one character at a time: the one decoder of the text library. The check of input
// text, the one pass, the word table's reader and the word mode all take their characters from here.
#pragma once

#include <cstddef>

namespace Utf8 {

/// Whether a byte is a continuation byte (10xxxxxx).
constexpr bool IsContinuation(unsigned b) {
    return (b & 0xC0) == 0x80;
}

/// The length of the sequence that lead byte b begins, in text that a check has found valid.
constexpr std::size_t SequenceLength(unsigned char b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

/// The code point of the sequence of length bytes at p, in text that a check has found valid.
inline char32_t DecodeValid(const unsigned char* p, std::size_t length) {
    switch (length) {
    case 1:
        return p[0];
    case 2:
        return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    case 3:
        return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    default:
        return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
               (p[3] & 0x3F);
    }
}

/// The three-byte sequence at p (lead byte E0 to EF, three bytes there), the form of Chinese text:
/// true with its code point when it is valid (no overlong form, no surrogate).
inline bool DecodeThree(const unsigned char* p, char32_t& codePoint) {
    codePoint = char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return IsContinuation(p[1]) && IsContinuation(p[2]) && codePoint >= 0x800 &&
           (codePoint < 0xD800 || codePoint > 0xDFFF);
}

/// A sequence at the start of some bytes.
struct TSequence {
    enum TState {
        Valid,   ///< a whole, valid character
        Cut,     ///< the bytes end inside a sequence that more bytes may complete
        Invalid, ///< no valid sequence: a stray byte, an overlong form, a surrogate, beyond U+10FFFF
    };
    TState state = Invalid;
    std::size_t length = 0;  ///< Valid: its bytes
    char32_t codePoint = 0;  ///< Valid: its character
};

/// Decodes the sequence at p, before end (p < end), checking all of it.
inline TSequence Next(const unsigned char* p, const unsigned char* end) {
    const unsigned b0 = p[0];
    if (b0 < 0x80)
        return {TSequence::Valid, 1, b0};
    const std::size_t length = b0 >= 0xC2 && b0 <= 0xDF   ? 2
                               : b0 >= 0xE0 && b0 <= 0xEF ? 3
                               : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                          : 0;
    if (length == 0)
        return {};
    const std::size_t left = std::size_t(end - p);
    // The second byte narrows the range of the lead bytes E0, ED, F0 and F4.
    if (left >= 2 && ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] >= 0xA0) ||
                      (b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] >= 0x90)))
        return {};
    for (std::size_t k = 1; k < length && k < left; ++k)
        if (!IsContinuation(p[k]))
            return {};
    if (left < length)
        return {TSequence::Cut, 0, 0};
    return {TSequence::Valid, length, DecodeValid(p, length)};
}

} // namespace Utf8
