// The checks of input text against plain models: where CheckUtf8 and CheckGb18030 stop and why, and what
// Utf8ToGb18030 and Gb18030ToUtf8 make of the valid part. The UTF-8 model decodes by the table of
// RFC 3629; the GB18030 model splits the text into one-, two- and four-byte codes by their first two
// bytes and asks iconv about one code at a time. Whether GB18030 has a code for a character, and which,
// is asked of iconv one character at a time as well.
#include "text/TextCodec.h"
#include "text/Utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using TextCodec::TCheck;

/// One character through iconv, from a fresh state: its whole output, or false when iconv refuses it.
bool ConvertOne(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[64];
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0)
        return false;
    out.assign(buffer, std::size_t(dst - buffer));
    return true;
}

iconv_t Open(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        std::abort();
    return cd;
}

/// The GB18030 code of a Unicode scalar value, or false when GB18030 has none.
bool EncodeGb18030(char32_t cp, std::string& code) {
    static const iconv_t cd = Open("GB18030", "UTF-32LE");
    const char utf32[4] = {char(cp), char(cp >> 8), char(cp >> 16), 0};
    return ConvertOne(cd, std::string_view(utf32, 4), code);
}

/// The UTF-8 of one GB18030 code, or false when it is no code of a character.
bool DecodeGb18030(std::string_view code, std::string& utf8) {
    static const iconv_t cd = Open("UTF-8", "GB18030");
    return ConvertOne(cd, code, utf8);
}

/// UTF-8 by RFC 3629: a lead byte gives the length and the range of the second byte, every later byte
/// is 80..BF. A sequence that the end cuts short after bytes that fit so far is cut, not invalid.
/// gb18030: the valid part's characters in GB18030, one after the other.
TCheck ModelUtf8(std::string_view text, std::string& gb18030) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned b0 = byte(i);
        std::size_t length = 1;
        unsigned low = 0x80, high = 0xBF; // of the second byte
        char32_t cp = b0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                low = 0xA0;
            if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            if (b0 == 0xF4)
                high = 0x8F;
        } else if (b0 >= 0x80) {
            return {i, TCheck::Invalid, 0};
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == text.size())
                return {i, TCheck::Cut, 0};
            const unsigned b = byte(i + k);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return {i, TCheck::Invalid, 0};
            cp = cp << 6 | (b & 0x3F);
        }
        std::string code;
        if (!EncodeGb18030(cp, code))
            return {i, TCheck::NoGb18030, cp};
        gb18030 += code;
        i += length;
    }
    return {i, TCheck::End, 0};
}

/// GB18030: a byte 00..80 or FF stands alone, a byte 81..FE starts a four-byte code when a digit
/// follows it and a two-byte code otherwise. The end cuts a code short when it comes before that many
/// bytes; a code of its full length is valid when iconv takes it on its own. utf8: the valid part's
/// characters, one after the other.
TCheck ModelGb18030(std::string_view text, std::string& utf8) {
    std::size_t i = 0;
    std::string one;
    while (i < text.size()) {
        const unsigned b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (b0 >= 0x81 && b0 <= 0xFE) {
            if (i + 1 == text.size())
                return {i, TCheck::Cut, 0};
            const char b1 = text[i + 1];
            length = b1 >= '0' && b1 <= '9' ? 4 : 2;
        }
        if (i + length > text.size())
            return {i, TCheck::Cut, 0};
        if (!DecodeGb18030(text.substr(i, length), one))
            return {i, TCheck::Invalid, 0};
        utf8 += one;
        i += length;
    }
    return {i, TCheck::End, 0};
}

void Expect(const TCheck& got, const TCheck& model) {
    if (got.valid != model.valid || got.stop != model.stop || got.codePoint != model.codePoint)
        std::abort();
}

void AppendUtf8(std::string& text, char32_t cp) {
    if (cp < 0x80) {
        text += char(cp);
    } else if (cp < 0x800) {
        text += {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
        text += {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
    } else {
        text += {char(0xF0 | cp >> 18), char(0x80 | (cp >> 12 & 0x3F)), char(0x80 | (cp >> 6 & 0x3F)),
                 char(0x80 | (cp & 0x3F))};
    }
}

/// A character people write, one near the private-use points that GB18030 gave up, or anything.
char32_t PickCodePoint(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return input.ConsumeIntegralInRange<char32_t>(0x4E00, 0x9FFF);
    case 1:
        return input.ConsumeIntegralInRange<char32_t>(0xE780, 0xE870);
    case 2:
        return input.ConsumeIntegralInRange<char32_t>(0, 0x7F);
    default:
        return input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Mostly pieces of text in either encoding with stray bytes between them; sometimes bytes alone.
    std::string text;
    if (input.ConsumeBool()) {
        text = input.ConsumeRemainingBytesAsString();
    } else {
        while (input.remaining_bytes() > 0) {
            const char32_t cp = PickCodePoint(input);
            switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0:
            case 1:
                if (cp < 0xD800 || cp > 0xDFFF)
                    AppendUtf8(text, cp);
                break;
            case 2:
            case 3: {
                std::string code;
                if (EncodeGb18030(cp, code))
                    text += code;
                break;
            }
            default:
                text += char(input.ConsumeIntegral<unsigned char>());
            }
        }
    }

    std::string modelGb18030;
    const TCheck utf8Check = ModelUtf8(text, modelGb18030);
    Expect(TextCodec::CheckUtf8(text), utf8Check);
    // The conversion to GB18030 stops where the check does; a character without a code is invalid
    // there. iconv may take an invalid sequence that the end of the text cuts short for a cut one.
    std::string gb18030Out = "kept";
    TCheck toGb18030 = utf8Check;
    if (toGb18030.stop == TCheck::NoGb18030)
        toGb18030 = {toGb18030.valid, TCheck::Invalid, 0};
    TCheck converted = TextCodec::Utf8ToGb18030(text, gb18030Out);
    if (converted.stop == TCheck::Cut && toGb18030.stop == TCheck::Invalid &&
        std::all_of(text.begin() + std::ptrdiff_t(toGb18030.valid) + 1, text.end(),
                    [](char c) { return Utf8::IsContinuation(static_cast<unsigned char>(c)); }))
        converted.stop = TCheck::Invalid;
    Expect(converted, toGb18030);
    if (gb18030Out != "kept" + modelGb18030)
        std::abort();

    std::string modelUtf8;
    const TCheck gb18030 = ModelGb18030(text, modelUtf8);
    Expect(TextCodec::CheckGb18030(text), gb18030);
    std::string utf8 = "kept";
    Expect(TextCodec::Gb18030ToUtf8(text, utf8), gb18030);
    if (utf8 != "kept" + modelUtf8)
        std::abort();
    return 0;
}
