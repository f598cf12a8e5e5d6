// UTF-8, decoded one character at a time: the one decoder of the text library.
#pragma once

#include <cstddef>

namespace Utf8 {

/// What Decode gives for bytes that are not a UTF-8 sequence.
constexpr char32_t kInvalid = 0x110000;

/// The length of the sequence that lead byte b begins (1 for a byte that cannot begin one, which a
/// check has refused before).
constexpr std::size_t SequenceLength(unsigned char b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

/// Decodes the sequence at p and moves p past it; kInvalid (p past the bytes read) for a byte that
/// cannot begin a sequence, or a sequence cut short by end or missing a continuation byte. Overlong
/// forms and surrogates decode to what they spell: callers that take any text check it first.
inline char32_t Decode(const unsigned char*& p, const unsigned char* end) {
    const unsigned b0 = *p++;
    if (b0 < 0x80)
        return b0;
    if (b0 < 0xC2 || b0 > 0xF4)
        return kInvalid;
    const int more = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
    char32_t cp = b0 & (0x3F >> more);
    for (int k = 0; k < more; ++k, ++p) {
        if (p == end || (*p & 0xC0) != 0x80)
            return kInvalid;
        cp = cp << 6 | (*p & 0x3F);
    }
    return cp;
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

} // namespace Utf8
