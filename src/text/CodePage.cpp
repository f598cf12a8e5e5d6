#include "text/CodePage.h"

#include "text/Iconv.h"

#include <QtEndian>

namespace CodePage {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

/// Puts iconv's output at the end of out.
auto Append(std::string& out) {
    return [&out](const char* data, std::size_t size) { out.append(data, size); };
}

TIconv& Widener() {
    thread_local TIconv converter(kUtf16, "GB18030");
    return converter;
}

TIconv& Narrower() {
    thread_local TIconv converter("GB18030", kUtf16);
    return converter;
}

} // namespace

QString Widen(std::string_view bytes) {
    std::string utf16;
    utf16.reserve(bytes.size() * 2);
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (Widener().Run(in, left, Append(utf16)) == 0)
            break;
        // An invalid or cut-off sequence: keep its first byte as an escape and go on after it.
        const char16_t escape = kEscapeBase + static_cast<unsigned char>(*in);
        utf16.append(reinterpret_cast<const char*>(&escape), sizeof escape);
        ++in;
        --left;
    }
    return QString(reinterpret_cast<const QChar*>(utf16.data()), qsizetype(utf16.size() / 2));
}

AnsiString Narrow(QStringView text) {
    AnsiString out;
    out.reserve(std::size_t(text.size()) * 2);
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        const char* in = reinterpret_cast<const char*>(units + start);
        std::size_t left = std::size_t(end - start) * 2;
        while (left > 0) {
            if (Narrower().Run(in, left, Append(out)) == 0)
                break;
            out.push_back('?'); // a lone surrogate: GB18030 has no code for it
            in += 2;
            left = left >= 2 ? left - 2 : 0;
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t u = units[i];
        const bool escaped = u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF &&
                             (i == 0 || !QChar::isHighSurrogate(units[i - 1]));
        if (!escaped)
            continue;
        flush(i);
        out.push_back(static_cast<char>(u - kEscapeBase));
        start = i + 1;
    }
    flush(count);
    return out;
}

TLines SplitLines(std::string_view text) {
    TLines lines{AnsiText::SplitLines(text), {}};
    // The text is widened once and split the same way: line ends are single bytes that no multi-byte
    // code contains, so the two splits agree line for line. Should they ever not, each line is widened
    // on its own.
    const QString wide = Widen(text.substr(0, text.find('\0')));
    const auto wideLines = AnsiText::SplitLineViews(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.utf16()), std::size_t(wide.size())));
    lines.wide.reserve(qsizetype(lines.bytes.size()));
    for (std::size_t i = 0; i < lines.bytes.size(); ++i) {
        if (wideLines.size() == lines.bytes.size())
            lines.wide.append(
                QString(reinterpret_cast<const QChar*>(wideLines[i].data()), qsizetype(wideLines[i].size())));
        else
            lines.wide.append(Widen(lines.bytes[i]));
    }
    return lines;
}

} // namespace CodePage
