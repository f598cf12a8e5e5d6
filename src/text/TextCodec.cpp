/*
 * Checks text and converts it between UTF-8 and GB18030. CheckUtf8 decodes by hand, taking
 * three-byte sequences first and stopping at private-use points that HasGb18030Code rejects. The
 * GB18030 check and both conversions run a thread-local iconv converter through Run, which turns
 * where and how iconv stopped into a TCheck. HasGb18030Code and the Ansi conversions go through
 * CodePage's narrowing and widening, so they match the window's.
 */
#include "text/TextCodec.h"

#include "text/CodePage.h"
#include "text/Iconv.h"
#include "text/Utf8.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cerrno>

namespace TextCodec {

namespace {

constexpr char32_t kPrivateFirst = 0xE000;
constexpr char32_t kPrivateLast = 0xF8FF;

// One converter per direction and thread, made on that thread's first use.
TIconv& FromGb18030() {
    thread_local TIconv converter("UTF-8", "GB18030");
    return converter;
}

TIconv& ToGb18030() {
    thread_local TIconv converter("GB18030", "UTF-8");
    return converter;
}

/// Converts text with converter, telling where and why it stopped.
template <class Put> TCheck Run(TIconv& converter, std::string_view text, Put put) {
    const char* in = text.data();
    std::size_t left = text.size();
    const int error = converter.Run(in, left, put);
    // The converter moves in past what it consumed, so valid counts the bytes converted before a
    // stop; EINVAL, iconv's incomplete sequence at the end, is Cut, any other error Invalid.
    const std::size_t valid = std::size_t(in - text.data());
    if (error == 0)
        return {valid, TCheck::End, 0};
    return {valid, error == EINVAL ? TCheck::Cut : TCheck::Invalid, 0};
}

} // namespace

TCheck CheckUtf8(std::string_view text) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    const auto stop = [&](TCheck::TStop why, char32_t cp = 0) {
        return TCheck{std::size_t(p - begin), why, cp};
    };
    while (p < end) {
        const unsigned b0 = *p;
        char32_t cp = 0;
        // A three-byte lead with fewer than three bytes left falls through to Utf8::Next, which
        // tells Cut from Invalid.
        if ((b0 & 0xF0) == 0xE0 && end - p >= 3) [[likely]] {
            // The three-byte sequences of Chinese text first.
            if (!Utf8::DecodeThree(p, cp)) [[unlikely]]
                return stop(TCheck::Invalid);
            // Every point of U+E000..U+F8FF takes three bytes in UTF-8, so this branch is the only
            // place the private-use check is needed.
            if (cp >= kPrivateFirst && cp <= kPrivateLast && !HasGb18030Code(cp)) [[unlikely]]
                return stop(TCheck::NoGb18030, cp);
            p += 3;
        } else if (b0 < 0x80) {
            ++p;
        } else {
            const Utf8::TSequence sequence = Utf8::Next(p, end);
            if (sequence.state != Utf8::TSequence::Valid)
                return stop(sequence.state == Utf8::TSequence::Cut ? TCheck::Cut : TCheck::Invalid);
            p += sequence.length;
        }
    }
    return stop(TCheck::End);
}

TCheck CheckGb18030(std::string_view text) {
    return Run(FromGb18030(), text, [](const char*, std::size_t) {});
}

TCheck Gb18030ToUtf8(std::string_view gb18030, std::string& out) {
    return Run(FromGb18030(), gb18030, [&](const char* data, std::size_t size) { out.append(data, size); });
}

TCheck Utf8ToGb18030(std::string_view utf8, std::string& out) {
    return Run(ToGb18030(), utf8, [&](const char* data, std::size_t size) { out.append(data, size); });
}

bool HasGb18030Code(char32_t codePoint) {
    if (codePoint < kPrivateFirst || codePoint > kPrivateLast)
        return true;
    // Asked of the window's own narrowing, once per point; 0 unknown, 1 has a code, 2 has none.
    thread_local std::array<unsigned char, kPrivateLast - kPrivateFirst + 1> known{};
    unsigned char& entry = known[codePoint - kPrivateFirst];
    if (entry == 0) {
        const QChar unit(static_cast<char16_t>(codePoint));
        // A point that narrows to "?" has no code; the entry keeps the answer for later calls on
        // this thread.
        entry = CodePage::Narrow(QStringView(&unit, 1)) == "?" ? 2 : 1;
    }
    return entry == 1;
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
    return CodePage::Narrow(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

bool AnsiToUtf8(std::string_view ansi, std::string& utf8) {
    const QString wide = CodePage::Widen(ansi);
    const qsizetype count = wide.size();
    // Skips well-formed surrogate pairs and fails on any lone surrogate, which toUtf8 could not
    // carry.
    for (qsizetype i = 0; i < count; ++i) {
        const QChar u = wide.at(i);
        if (u.isHighSurrogate() && i + 1 < count && wide.at(i + 1).isLowSurrogate())
            ++i;
        else if (u.isSurrogate())
            return false;
    }
    const QByteArray bytes = wide.toUtf8();
    // Unlike the GB18030 conversions, this replaces what utf8 held instead of appending.
    utf8.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace TextCodec
