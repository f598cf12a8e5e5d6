#include "text/BlockConverter.h"

#include "text/TextCodec.h"
#include "text/Walk.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <system_error>

namespace {

/// Output is written out in pieces of about this size.
constexpr std::size_t kOutputPiece = std::size_t(1) << 20;

TConversionError NotValid(const ITextSource& in, TEncoding encoding, std::size_t offset,
                          const TextCodec::TCheck& check) {
    std::string what;
    if (check.stop == TextCodec::TCheck::NoGb18030) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(check.codePoint));
        what = std::string("the character ") + code + " at byte offset " + std::to_string(offset) +
               " has no GB18030 code, so the converter cannot hold it";
    } else {
        what = std::string("not valid ") + (encoding == TEncoding::Utf8 ? "UTF-8" : "GB18030") +
               " at byte offset " + std::to_string(offset);
    }
    return TConversionError(in.Name() + ": " + what + "; nothing written for this file");
}

/// The text that goes through the conversion: in the ruby layout, with the text around the readings
/// escaped first (escaping changes only bytes that no dictionary character holds).
std::string_view Prepared(std::string_view text, const TStyle& style, std::string& escaped, bool& afterCr) {
    if (style.layout != TLayout::Ruby)
        return text;
    escaped = EscapeHtml(text, afterCr);
    return escaped;
}

} // namespace

TBlockConverter::TBlockConverter(const TDictionary& dictionary, const TStyle& style, TEncoding encoding,
                                 std::size_t block, const TWordDictionary* words, bool contextRules, bool toneChanges)
    : dictionary(dictionary), style(style), encoding(encoding), block(block) {
    const TTextForm form = encoding == TEncoding::Utf8 ? TTextForm::Utf8 : TTextForm::Ansi;
    if (words)
        wordConverter = std::make_unique<TWordConverter>(*words, style, form, contextRules);
    else
        pass = std::make_unique<TOnePass>(dictionary, style, form, toneChanges);
}

const std::string& TBlockConverter::WhyWalk() const {
    static const std::string none;
    return pass ? pass->WhyNot() : none;
}

TBlockConverter::~TBlockConverter() = default;

void TBlockConverter::Convert(ITextSource& in, ITextSink& out) {
    Check(in);
    in.Rewind();
    if (wordConverter)
        ConvertByWords(in, out);
    else if (OnePass())
        ConvertInOnePass(in, out);
    else
        ConvertByWalk(in, out);
}

void TBlockConverter::Check(ITextSource& in) const {
    TByteBuffer buffer;
    std::size_t offset = 0;
    for (;;) {
        const bool last = in.Read(buffer, block) < block;
        const TextCodec::TCheck check = encoding == TEncoding::Utf8 ? TextCodec::CheckUtf8(buffer.View())
                                                                    : TextCodec::CheckGb18030(buffer.View());
        if (check.stop == TextCodec::TCheck::Invalid || check.stop == TextCodec::TCheck::NoGb18030 ||
            (check.stop == TextCodec::TCheck::Cut && last))
            throw NotValid(in, encoding, offset + check.valid, check);
        buffer.EraseFront(check.valid);
        offset += check.valid;
        if (last)
            return;
    }
}

void TBlockConverter::ConvertInOnePass(ITextSource& in, ITextSink& out) const {
    TByteBuffer buffer;
    TByteBuffer output;
    output.Resize(kOutputPiece + pass->Room());
    std::size_t used = 0;
    std::string escaped;
    bool afterCr = false;
    std::string before; // the last bytes converted, for a stop at the start of a block
    for (;;) {
        const bool last = in.Read(buffer, block) < block;
        // A character that the end of the block cuts off waits for the next block; escaping never
        // changes the bytes of a character, so the same cut holds for the escaped text.
        const std::string_view text = Prepared(buffer.View(), style, escaped, afterCr);
        std::size_t done = 0;
        while (done < text.size()) {
            const TPassProgress step =
                pass->Convert(text.substr(done), output.Data() + used, output.Size() - used, last);
            used += step.written;
            done += step.read;
            if (step.invalid)
                throw TConversionError(in.Name() + " changed while it was read");
            bool waits = false;
            if (step.stop) {
                // 一 or 不: its reading depends on the characters around it.
                std::string joined;
                if (done < 4)
                    joined = before + std::string(text.substr(0, done));
                const TPassProgress change = pass->ConvertStop(
                    text.substr(done), done >= 4 ? text.substr(done - 4, 4) : std::string_view(joined), last,
                    output.Data() + used);
                used += change.written;
                done += change.read;
                waits = change.read == 0;
            }
            if (output.Size() - used < pass->Room()) {
                out.Write(output.Data(), used);
                used = 0;
            } else if (waits || (!step.stop && done < text.size())) {
                break;
            }
        }
        const std::string_view converted = text.substr(0, done);
        before += converted.substr(converted.size() >= 4 ? converted.size() - 4 : 0);
        before.erase(0, before.size() >= 4 ? before.size() - 4 : 0);
        buffer.EraseFront(buffer.Size() - (text.size() - done));
        if (last)
            break;
    }
    out.Write(output.Data(), used);
}

void TBlockConverter::ConvertByWalk(ITextSource& in, ITextSink& out) const {
    TByteBuffer buffer;
    while (in.Read(buffer, block) == block) {
    }
    std::string escaped;
    bool afterCr = false;
    const std::string_view text = Prepared(buffer.View(), style, escaped, afterCr);
    if (encoding == TEncoding::Gb18030) {
        const AnsiString result = WalkText(dictionary, style, AnsiString(text));
        out.Write(result.data(), result.size());
        return;
    }
    const AnsiString result = WalkText(dictionary, style, TextCodec::Utf8ToAnsi(text));
    std::string converted;
    if (!TextCodec::AnsiToUtf8(result, converted))
        throw TConversionError(in.Name() +
                               ": the dictionary turns this text into bytes that are no GB18030 code, "
                               "which UTF-8 cannot carry; nothing written for this file");
    out.Write(converted.data(), converted.size());
}

void TBlockConverter::ConvertByWords(ITextSource& in, ITextSink& out) {
    TByteBuffer buffer;
    std::string output;
    std::string escaped;
    bool afterCr = false;
    // Copies of the converter for the workers beyond the first, made before it converts anything of
    // this input, so that they start afresh as it does.
    std::deque<TWordConverter> copies;
    for (bool first = true;; first = false) {
        const bool last = in.Read(buffer, block) < block;
        // Whole lines, up to the last line end read (everything at the end), go to the workers when
        // they make half a block or more.
        const std::size_t lines = last ? buffer.Size() : buffer.View().rfind('\n') + 1;
        const bool share = workers > 1 && lines >= std::max<std::size_t>(block / 2, 1);
        if (first && share)
            while (copies.size() + 1 < workers)
                copies.emplace_back(*wordConverter);
        if (!copies.empty() && share) {
            out.Write(output.data(), output.size());
            output.clear();
            ConvertLines(buffer.View().substr(0, lines), copies, out);
            buffer.EraseFront(lines);
            afterCr = false; // what is left begins after a line end
            if (last)
                return;
            continue;
        }
        // What is left unread (a run of characters that may go on, a character cut off) holds no byte
        // that escaping changes, so the same cut holds for the escaped text.
        const std::string_view text = Prepared(buffer.View(), style, escaped, afterCr);
        const std::size_t done = wordConverter->Convert(text, last, output);
        buffer.EraseFront(buffer.Size() - (text.size() - done));
        if (output.size() >= kOutputPiece || last) {
            out.Write(output.data(), output.size());
            output.clear();
        }
        if (last)
            return;
    }
}

void TBlockConverter::ConvertLines(std::string_view lines, std::deque<TWordConverter>& copies, ITextSink& out) {
    // Nothing of the word mode reaches across a line end (no word, context rule or window of the
    // model), so lines convert alone: the text is cut at line ends into a few pieces for each worker,
    // and each piece converts as a whole, on whichever worker is free, at the same time as the others;
    // the first goes to the converter that may hold a run from before. The result is the same as one
    // converter's over all of it.
    const std::size_t workersHere = copies.size() + 1, pieces = 4 * workersHere;
    std::vector<std::string_view> piece(pieces);
    std::size_t from = 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        std::size_t to = lines.size();
        if (k + 1 < pieces && from < lines.size()) {
            const std::size_t end = lines.find('\n', std::max(from, lines.size() * (k + 1) / pieces));
            to = end == std::string_view::npos ? lines.size() : end + 1;
        }
        piece[k] = lines.substr(from, to - from);
        from = to;
    }
    std::vector<std::string> outputs(pieces);
    std::atomic<std::size_t> next = 1;
    const auto work = [&](TWordConverter& converter, std::size_t k) {
        std::string escaped;
        for (; k < pieces; k = next++) {
            bool afterCr = false;
            converter.Convert(Prepared(piece[k], style, escaped, afterCr), true, outputs[k]);
        }
    };
    std::vector<std::future<void>> others;
    for (TWordConverter& copy : copies) {
        try {
            others.push_back(std::async(std::launch::async, [&work, &copy, &next] { work(copy, next++); }));
        } catch (const std::system_error&) {
            break; // no thread to be had now: the workers there are take the pieces
        }
    }
    work(*wordConverter, 0);
    for (std::future<void>& other : others)
        other.get();
    for (const std::string& text : outputs)
        out.Write(text.data(), text.size());
}
