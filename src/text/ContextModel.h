// The context model: a small trained network that reads a polyphone from the sentence around it (g2pM,
// resources/g2pm/README.md). One bidirectional LSTM layer over the sentence's characters, then at each
// asked position a two-layer network that gives one score to each of the model's readings.
//
// TContextModel is the compiled model (tools/gen_g2pm.py), a file of its own or a section of the compiled
// readings (CompiledFile.h), mapped into memory and used as it lies;
// TContextRun runs it over one sentence after another, in work space of its own, so that one model
// can serve several runs at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QFile;

/// A model file that cannot be used; the message names the file and what is wrong with it.
class TContextModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TContextModel {
public:
    /// The network's fixed sizes, which the file's header must repeat.
    static constexpr std::size_t kEmbedding = 64, kHidden = 32, kGates = 4 * kHidden, kLayer = 32;
    static constexpr std::uint32_t kVersion = 2;

    /// The model in the file at path. Checks the header, the sizes, the checksum and the tables before
    /// anything is used; throws TContextModelError for a file that cannot be read or is damaged.
    explicit TContextModel(const std::string& path);
    /// The model in an image of such a file in memory, which must stay while the model does; name is
    /// the image's for messages (e.g. the file that holds it).
    TContextModel(std::span<const unsigned char> image, const std::string& name);
    ~TContextModel();
    TContextModel(TContextModel&&) noexcept;
    TContextModel& operator=(TContextModel&&) noexcept;

    /// The readings the model scores, numbered pinyin in ASCII: "le5" (tone 5 is the neutral tone),
    /// "lu:4" (u: is ü). Reading(FindReading("hang2")) == "hang2"; FindReading gives -1 for none.
    int ReadingCount() const { return int(readingCount); }
    std::string_view Reading(int r) const;
    int FindReading(std::string_view numbered) const;

    /// The model's id of a character; a character it does not know has UnknownId().
    std::uint32_t CharacterId(char32_t c) const;
    std::uint32_t UnknownId() const { return unknownId; }
    /// The number of ids, 0 to Vocabulary() - 1.
    std::uint32_t Vocabulary() const { return vocabulary; }

    /// The readings the word mode lets the model choose among for a character (resources/context-model.txt),
    /// two or more; empty for a character it does not ask the model about.
    std::span<const std::uint16_t> Choices(char32_t c) const;

private:
    friend class TContextRun;
    void Use(const unsigned char* bytes, std::uint64_t size, const std::string& name);

    std::unique_ptr<QFile> file;
    const std::uint32_t* table = nullptr; // code point, id; code points ascending
    const char* readingNames = nullptr;   // 8 bytes each
    const float* input[2] = {};           // vocabulary x kGates, each direction
    const float* recurrent[2] = {};       // kHidden x kGates
    const float* layerWeights = nullptr;  // 2 kHidden x kLayer
    const float* layerBias = nullptr;     // kLayer
    const float* outputWeights = nullptr; // readings x kLayer
    const float* outputBias = nullptr;    // readings
    const std::uint32_t* choosing = nullptr; // code point, first choice; then 0xFFFFFFFF, choiceCount
    const std::uint16_t* choices = nullptr;  // readings
    std::uint32_t choosingCount = 0, choiceCount = 0;
    std::uint32_t vocabulary = 0, readingCount = 0, tableSize = 0, unknownId = 0, startId = 0, endId = 0;
};

/// One run of the model at a time: both directions over a sentence, then the scores at its positions.
/// The work space grows to the longest sentence seen and is reused, so a run allocates nothing once
/// sentences stop growing.
class TContextRun {
public:
    explicit TContextRun(const TContextModel& model);

    /// Reads sentence (code points) in both directions as far as the positions need: forward up to the
    /// last of them, backward down to the first. Afterwards Scores and Best answer for any position from
    /// the first to the last. Throws std::out_of_range for a position beyond the sentence. The sentence
    /// may be the clause around the positions rather than the whole line: on the CPP sentences the
    /// model then reads 97.18 % of the marked characters right instead of 97.36 % (bench/README.md).
    void Run(std::u32string_view sentence, std::span<const std::size_t> positions);
    /// The same for a sentence given as the model's character ids; an id beyond them is unknown.
    void RunIds(std::span<const std::uint32_t> ids, std::span<const std::size_t> positions);

    /// The score of every reading for the character at position, index r for Reading(r). The span lives
    /// until the next call. Throws std::out_of_range outside what the last run covered.
    std::span<const float> Scores(std::size_t position);
    /// The reading (index) with the highest score among candidates at position, -1 when candidates is
    /// empty. Cheaper than Scores: only the candidates' scores are computed.
    int Best(std::size_t position, std::span<const int> candidates);

private:
    bool Prepare(std::size_t length, std::span<const std::size_t> positions);
    void Pass();
    const float* Layer(std::size_t position);

    const TContextModel* model;
    std::vector<std::uint32_t> ids;       // start, the sentence, end
    std::vector<float> forward, backward; // kHidden per step of ids
    std::size_t first = 1, last = 0;      // the positions covered, as steps of ids
    std::vector<float> layer, scores;
    // By character and direction: the hidden state and the cell after the start (end) token and the
    // character, made at the first sentence that begins (ends) with it; opened tells which are made.
    std::vector<float> openings[2];
    std::vector<unsigned char> opened[2];
};
