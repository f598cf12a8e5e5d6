// The conversion of files, block by block, so that memory stays bounded whatever their size.
//
// Each input is read twice: first to check that all of it is valid text, so that nothing of a file that
// is not gets written, then to convert it. The conversion is the one pass (OnePass.h) when the dictionary
// lets one pass stand for the walk; otherwise the walk (Walk.h) converts the whole text in memory. With
// a word table, readings come from words instead (WordConverter.h), block by block as well.
#pragma once

#include "text/Dictionary.h"
#include "text/OnePass.h"
#include "text/Pages.h"
#include "text/Style.h"
#include "text/WordConverter.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

enum class TEncoding { Utf8, Gb18030 };

/// A text that can be read more than once.
class ITextSource {
public:
    virtual ~ITextSource() = default;
    /// The name in messages, e.g. the file name or "standard input".
    virtual const std::string& Name() const = 0;
    /// Appends up to count bytes of the current reading to buffer; fewer only at the end.
    virtual std::size_t Read(TByteBuffer& buffer, std::size_t count) = 0;
    /// Starts another reading from the beginning, with the same bytes.
    virtual void Rewind() = 0;
};

/// Where converted text goes.
class ITextSink {
public:
    virtual ~ITextSink() = default;
    /// Writes all of count bytes.
    virtual void Write(const char* data, std::size_t count) = 0;
};

/// An input that cannot be converted; the message names it.
class TConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBlockConverter {
public:
    /// dictionary (and words) must stay while the converter does; block: the bytes read at a time. With
    /// words, readings come from words (WordConverter.h), with its context rules unless told otherwise.
    /// toneChanges: the tone changes of 一 and 不 in the one pass, as the word mode's converter marks them
    /// with SetSandhi (ToneChange.h).
    TBlockConverter(const TDictionary& dictionary, const TStyle& style, TEncoding encoding, std::size_t block,
                    const TWordDictionary* words = nullptr, bool contextRules = true, bool toneChanges = false);
    ~TBlockConverter();
    TBlockConverter(const TBlockConverter&) = delete;
    TBlockConverter& operator=(const TBlockConverter&) = delete;

    /// True when the one pass converts; false when the words do, or the walk (WhyWalk tells why).
    bool OnePass() const { return pass && pass->Qualifies(); }
    bool ByWords() const { return wordConverter != nullptr; }
    /// The word mode's converter, for its options (nullptr without words).
    TWordConverter* Words() { return wordConverter.get(); }
    const std::string& WhyWalk() const;
    /// The word mode converts on up to this many threads at once (1, the default: on the caller's
    /// alone), whole lines on each, with the same result.
    void SetWorkers(std::size_t count) { workers = std::max<std::size_t>(count, 1); }

    /// Converts one input and writes the result. Throws TConversionError when the input is not valid
    /// text, having written nothing of it; errors of in and out go through.
    void Convert(ITextSource& in, ITextSink& out);

private:
    void Check(ITextSource& in) const;
    void ConvertInOnePass(ITextSource& in, ITextSink& out) const;
    void ConvertByWalk(ITextSource& in, ITextSink& out) const;
    void ConvertByWords(ITextSource& in, ITextSink& out);
    void ConvertLines(std::string_view lines, std::deque<TWordConverter>& copies, ITextSink& out);

    const TDictionary& dictionary;
    TStyle style;
    TEncoding encoding;
    std::size_t block;
    std::size_t workers = 1;
    std::unique_ptr<TOnePass> pass;                // without words
    std::unique_ptr<TWordConverter> wordConverter; // with words
};
