#include "text/ContextModel.h"

#include "text/CompiledFile.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the model file is little-endian and used as it lies");

namespace {

constexpr char kMagic[8] = {'M', 'V', 'G', '2', 'P', 'M', '\r', '\n'};
constexpr std::size_t kHeader = 64, kNameBytes = 8;
constexpr std::size_t kHidden = TContextModel::kHidden, kGates = TContextModel::kGates,
                      kLayer = TContextModel::kLayer;
// Far above the model's own sizes (5,398 characters, 876 readings), low enough that no size overflows.
constexpr std::uint32_t kMostCharacters = 1u << 20, kMostReadings = 1u << 16;

std::uint32_t U32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// The place of code point c in a table of count (code point, value) pairs, code points ascending; count
/// when it is not there.
std::size_t FindPair(const std::uint32_t* pairs, std::size_t count, char32_t c) {
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (pairs[2 * middle] < c)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && pairs[2 * low] == c ? low : count;
}

std::uint64_t Padded(std::uint64_t bytes) {
    return (bytes + 63) / 64 * 64;
}

bool IsReadingName(const char* name) {
    std::size_t length = 0;
    while (length < kNameBytes && name[length] != '\0')
        ++length;
    if (length == 0 || length == kNameBytes)
        return false;
    for (std::size_t i = length; i < kNameBytes; ++i)
        if (name[i] != '\0')
            return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || name[i] == ':' || (name[i] >= '1' && name[i] <= '5')))
            return false;
    return true;
}

/// e^x to about one unit in the last place (Cephes' expf: 2^n times a polynomial of the rest), without
/// branches, so that loops of it vectorise; glibc's expf and tanhf are calls, one value at a time, and
/// took most of a step's time. x is clamped to where e^x is a normal float, on its bits: a comparison of
/// floats might trap, so the compiler would keep it a branch.
inline float Exp(float x) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(x), limit = std::bit_cast<std::int32_t>(87.0f);
    x = std::bit_cast<float>((bits & 0x7FFFFFFF) > limit ? (bits & ~0x7FFFFFFF) | limit : bits);
    // Round x / ln 2 to the nearest integer n by adding 1.5 * 2^23: n lands in the low bits of t.
    const float t = x * 1.44269504088896341f + 12582912.0f;
    const float n = t - 12582912.0f;
    const float r = x - n * 0.693359375f + n * 2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const std::int32_t power = (std::bit_cast<std::int32_t>(t) - 0x4B400000 + 127) << 23;
    return p * std::bit_cast<float>(power);
}

/// The logistic function of each value times its scale: 1 / (1 + e^(-scale x)).
inline void Sigmoids(const float* x, const float* scale, float* out, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j)
        out[j] = 1.0f / (1.0f + Exp(-scale[j] * x[j]));
}

/// Scales for Sigmoids over the gates: the cell gate's tanh is 2 sigmoid(2x) - 1.
struct TGateScales {
    alignas(64) float scale[kGates];
    constexpr TGateScales() : scale() {
        for (std::size_t j = 0; j < kGates; ++j)
            scale[j] = j >= 2 * kHidden && j < 3 * kHidden ? 2.0f : 1.0f;
    }
};
constexpr TGateScales kGateScales;
constexpr TGateScales kTanhScales = [] {
    TGateScales s;
    for (float& v : s.scale)
        v = 2.0f;
    return s;
}();

// GCC on x86-64 builds Step and ScoreAll three times, for the baseline (SSE2), for AVX2 with FMA and for
// AVX-512, and the first call picks the one the processor runs: the step is bound by its multiplications;
// AVX2 runs the whole model 2.6 times as fast as the baseline, AVX-512 another 1.2 times (bench/README.md).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define MORVANE_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define MORVANE_WIDE_VECTORS
#endif

/// One step of an LSTM direction: the gates from the character's precomputed input part and the
/// recurrent part W_hh · h, then the new cell and hidden state. h is null at the first step (zero).
MORVANE_WIDE_VECTORS void Step(const float* input, const float* recurrent, const float* h, float* c,
                               float* hOut) {
    alignas(64) float gates[kGates];
    std::memcpy(gates, input, sizeof gates);
    if (h) {
        // Row k of the transposed W_hh is what h[k] adds to every gate: contiguous, so it vectorises.
        for (std::size_t k = 0; k < kHidden; ++k) {
            const float hk = h[k];
            const float* row = recurrent + k * kGates;
            for (std::size_t j = 0; j < kGates; ++j)
                gates[j] += hk * row[j];
        }
    }
    alignas(64) float s[kGates];
    Sigmoids(gates, kGateScales.scale, s, kGates);
    const float* in = s;
    const float* forget = s + kHidden;
    const float* cell = s + 2 * kHidden;
    const float* out = s + 3 * kHidden;
    for (std::size_t j = 0; j < kHidden; ++j)
        c[j] = (h ? forget[j] * c[j] : 0.0f) + in[j] * (2.0f * cell[j] - 1.0f);
    alignas(64) float t[kHidden];
    Sigmoids(c, kTanhScales.scale, t, kHidden);
    for (std::size_t j = 0; j < kHidden; ++j)
        hOut[j] = out[j] * (2.0f * t[j] - 1.0f);
}

} // namespace

TContextModel::TContextModel(const std::string& path)
    : file(std::make_unique<QFile>(QString::fromStdString(path))) {
    if (!file->open(QIODevice::ReadOnly))
        throw TContextModelError(path + ": cannot read the context model: " + file->errorString().toStdString());
    if (file->isSequential())
        throw TContextModelError(path + ": not a context model: not a regular file");
    const std::uint64_t size = std::uint64_t(file->size());
    const unsigned char* bytes = size < kHeader ? nullptr : file->map(0, qint64(size));
    if (size >= kHeader && !bytes)
        throw TContextModelError(path + ": cannot map the context model into memory: " +
                                 file->errorString().toStdString());
    file->close(); // the mapping stays until the QFile goes
    Use(bytes, size, path);
}

TContextModel::TContextModel(std::span<const unsigned char> image, const std::string& name) {
    Use(image.data(), image.size(), name);
}

void TContextModel::Use(const unsigned char* bytes, std::uint64_t size, const std::string& name) {
    const auto fail = [&](const std::string& what) { return TContextModelError(name + ": " + what); };
    if (size < kHeader)
        throw fail("not a context model: " + std::to_string(size) + " bytes, shorter than its header of " +
                   std::to_string(kHeader));
    const unsigned char* const header = bytes;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0)
        throw fail("not a context model: the file does not begin with its magic number");
    if (const std::uint32_t version = U32(header + 8); version != kVersion)
        throw fail("the context model's format is version " + std::to_string(version) +
                   ", this program reads version " + std::to_string(kVersion));

    const std::uint32_t embedding = U32(header + 16), hidden = U32(header + 20), layer = U32(header + 24);
    if (embedding != kEmbedding || hidden != kHidden || layer != kLayer)
        throw fail("the context model's network has the sizes " + std::to_string(embedding) + ", " +
                   std::to_string(hidden) + ", " + std::to_string(layer) +
                   " (embedding, hidden, layer); this program's has " + std::to_string(kEmbedding) + ", " +
                   std::to_string(kHidden) + ", " + std::to_string(kLayer));
    vocabulary = U32(header + 12);
    readingCount = U32(header + 28);
    tableSize = U32(header + 32);
    unknownId = U32(header + 36);
    startId = U32(header + 40);
    endId = U32(header + 44);
    if (vocabulary == 0 || vocabulary > kMostCharacters || readingCount == 0 ||
        readingCount > kMostReadings || tableSize > vocabulary)
        throw fail("the context model's sizes are out of range: " + std::to_string(vocabulary) +
                   " characters, " + std::to_string(readingCount) + " readings, " +
                   std::to_string(tableSize) + " table entries");
    choosingCount = U32(header + 56);
    choiceCount = U32(header + 60);
    if (choosingCount > kMostCharacters || choiceCount > kMostCharacters)
        throw fail("the context model's sizes are out of range: " + std::to_string(choosingCount) +
                   " characters to choose for, " + std::to_string(choiceCount) + " choices");
    if (unknownId >= vocabulary || startId >= vocabulary || endId >= vocabulary)
        throw fail("the context model's unknown, start or end character is beyond its " +
                   std::to_string(vocabulary) + " characters");

    // The sections, in order, each padded to 64 bytes.
    const std::uint64_t sections[] = {
        std::uint64_t(tableSize) * 8,
        std::uint64_t(readingCount) * kNameBytes,
        std::uint64_t(vocabulary) * kGates * 4,
        std::uint64_t(vocabulary) * kGates * 4,
        kHidden * kGates * 4,
        kHidden * kGates * 4,
        2 * kHidden * kLayer * 4,
        kLayer * 4,
        std::uint64_t(readingCount) * kLayer * 4,
        std::uint64_t(readingCount) * 4,
        (std::uint64_t(choosingCount) + 1) * 8,
        std::uint64_t(choiceCount) * 2,
    };
    std::uint64_t offsets[std::size(sections)];
    std::uint64_t expected = kHeader;
    for (std::size_t s = 0; s < std::size(sections); ++s) {
        offsets[s] = expected;
        expected += Padded(sections[s]);
    }
    if (size != expected)
        throw fail("the context model has " + std::to_string(size) + " bytes where its header makes " +
                   std::to_string(expected) +
                   (size < expected ? ": the file is truncated" : ": bytes after its end"));

    // A damaged byte anywhere would give wrong readings without a word: the checksum catches it.
    // The sizes are multiples of 64, so the words end where the file does.
    std::uint64_t stored;
    std::memcpy(&stored, header + 48, sizeof stored);
    if (TCompiledFile::Checksum(bytes + kHeader, std::size_t(size - kHeader)) != stored)
        throw fail("the context model is damaged: its checksum does not match");

    const auto floats = [&](std::size_t s) { return reinterpret_cast<const float*>(bytes + offsets[s]); };
    table = reinterpret_cast<const std::uint32_t*>(bytes + offsets[0]);
    readingNames = reinterpret_cast<const char*>(bytes + offsets[1]);
    input[0] = floats(2);
    input[1] = floats(3);
    recurrent[0] = floats(4);
    recurrent[1] = floats(5);
    layerWeights = floats(6);
    layerBias = floats(7);
    outputWeights = floats(8);
    outputBias = floats(9);
    choosing = reinterpret_cast<const std::uint32_t*>(bytes + offsets[10]);
    choices = reinterpret_cast<const std::uint16_t*>(bytes + offsets[11]);

    for (std::uint32_t e = 0; e < tableSize; ++e) {
        const std::uint32_t codePoint = table[2 * e], id = table[2 * e + 1];
        if (codePoint > 0x10FFFF || (e > 0 && codePoint <= table[2 * e - 2]))
            throw fail("the context model's character table is not in order at entry " + std::to_string(e));
        if (id >= vocabulary)
            throw fail("the context model's character table gives entry " + std::to_string(e) + " the id " +
                       std::to_string(id) + ", beyond its " + std::to_string(vocabulary) + " characters");
    }
    for (std::uint32_t r = 0; r < readingCount; ++r)
        if (!IsReadingName(readingNames + r * kNameBytes))
            throw fail("the context model's reading " + std::to_string(r) + " is no numbered pinyin");
    for (std::uint32_t e = 0; e <= choosingCount; ++e) {
        const std::uint32_t codePoint = choosing[2 * e], from = choosing[2 * e + 1];
        const bool end = e == choosingCount;
        if ((end ? codePoint != 0xFFFFFFFF || from != choiceCount : codePoint > 0x10FFFF) ||
            (e > 0 && (codePoint <= choosing[2 * e - 2] || from < choosing[2 * e - 1] + 2)))
            throw fail("the context model's table of choices is not in order at entry " + std::to_string(e));
    }
    for (std::uint32_t k = 0; k < choiceCount; ++k)
        if (choices[k] >= readingCount)
            throw fail("the context model's choice " + std::to_string(k) + " is beyond its " +
                       std::to_string(readingCount) + " readings");
}

TContextModel::~TContextModel() = default;
TContextModel::TContextModel(TContextModel&&) noexcept = default;
TContextModel& TContextModel::operator=(TContextModel&&) noexcept = default;

std::string_view TContextModel::Reading(int r) const {
    const char* name = readingNames + std::size_t(r) * kNameBytes;
    return std::string_view(name, ::strnlen(name, kNameBytes));
}

int TContextModel::FindReading(std::string_view numbered) const {
    for (int r = 0; r < ReadingCount(); ++r)
        if (Reading(r) == numbered)
            return r;
    return -1;
}

std::uint32_t TContextModel::CharacterId(char32_t c) const {
    const std::size_t at = FindPair(table, tableSize, c);
    return at < tableSize ? table[2 * at + 1] : unknownId;
}

std::span<const std::uint16_t> TContextModel::Choices(char32_t c) const {
    const std::size_t at = FindPair(choosing, choosingCount, c);
    if (at == choosingCount)
        return {};
    return {choices + choosing[2 * at + 1], choices + choosing[2 * at + 3]};
}

TContextRun::TContextRun(const TContextModel& model)
    : model(&model), layer(kLayer), scores(model.readingCount) {
    for (std::size_t d = 0; d < 2; ++d) {
        openings[d].resize(std::size_t(model.vocabulary) * 2 * kHidden);
        opened[d].assign(model.vocabulary, 0);
    }
}

void TContextRun::Run(std::u32string_view sentence, std::span<const std::size_t> positions) {
    if (Prepare(sentence.size(), positions)) {
        for (std::size_t i = 0; i < sentence.size(); ++i)
            ids[i + 1] = model->CharacterId(sentence[i]);
        Pass();
    }
}

void TContextRun::RunIds(std::span<const std::uint32_t> sentence, std::span<const std::size_t> positions) {
    if (Prepare(sentence.size(), positions)) {
        for (std::size_t i = 0; i < sentence.size(); ++i)
            ids[i + 1] = sentence[i] < model->vocabulary ? sentence[i] : model->unknownId;
        Pass();
    }
}

bool TContextRun::Prepare(std::size_t length, std::span<const std::size_t> positions) {
    first = 1;
    last = 0;
    if (positions.empty())
        return false;
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    if (*high >= length)
        throw std::out_of_range("position " + std::to_string(*high) + " beyond a sentence of " +
                                std::to_string(length) + " characters");
    const std::size_t steps = length + 2;
    ids.resize(steps);
    ids.front() = model->startId;
    ids.back() = model->endId;
    if (forward.size() < steps * kHidden) {
        forward.resize(steps * kHidden);
        backward.resize(steps * kHidden);
    }
    first = *low + 1;
    last = *high + 1;
    return true;
}

void TContextRun::Pass() {
    // The forward state at a step depends on the steps before it only, the backward state on those
    // after it: forward up to the last position asked for, backward down to the first. The first two
    // steps each way (the start or end token, then one character) depend on that character alone, and
    // are kept by character once made.
    alignas(64) float cell[kHidden];
    const std::size_t steps = ids.size();
    for (std::size_t d = 0; d < 2; ++d) {
        const std::size_t second = d == 0 ? 1 : steps - 2;
        const std::uint32_t id = ids[second];
        float* opening = &openings[d][std::size_t(id) * 2 * kHidden];
        if (!opened[d][id]) {
            alignas(64) float h[kHidden];
            Step(model->input[d] + std::size_t(d == 0 ? ids.front() : ids.back()) * kGates, model->recurrent[d],
                 nullptr, opening + kHidden, h);
            Step(model->input[d] + std::size_t(id) * kGates, model->recurrent[d], h, opening + kHidden, opening);
            opened[d][id] = 1;
        }
        float* states = d == 0 ? forward.data() : backward.data();
        std::memcpy(&states[second * kHidden], opening, kHidden * sizeof(float));
        std::memcpy(cell, opening + kHidden, kHidden * sizeof(float));
        if (d == 0) {
            for (std::size_t t = 2; t <= last; ++t)
                Step(model->input[0] + std::size_t(ids[t]) * kGates, model->recurrent[0], &forward[(t - 1) * kHidden],
                     cell, &forward[t * kHidden]);
        } else {
            for (std::size_t t = steps - 2; t-- > first;)
                Step(model->input[1] + std::size_t(ids[t]) * kGates, model->recurrent[1], &backward[(t + 1) * kHidden],
                     cell, &backward[t * kHidden]);
        }
    }
}

const float* TContextRun::Layer(std::size_t position) {
    const std::size_t t = position + 1;
    if (t < first || t > last)
        throw std::out_of_range("position " + std::to_string(position) + " outside the last run");
    // The first layer transposed: row k is what input k (forward state, then backward) adds to each unit.
    float* out = layer.data();
    std::memcpy(out, model->layerBias, kLayer * sizeof(float));
    const float* states[2] = {&forward[t * kHidden], &backward[t * kHidden]};
    for (std::size_t d = 0; d < 2; ++d)
        for (std::size_t k = 0; k < kHidden; ++k) {
            const float x = states[d][k];
            const float* row = model->layerWeights + (d * kHidden + k) * kLayer;
            for (std::size_t j = 0; j < kLayer; ++j)
                out[j] += x * row[j];
        }
    for (std::size_t j = 0; j < kLayer; ++j)
        out[j] = std::max(out[j], 0.0f);
    return out;
}

namespace {

float Score(const float* weights, float bias, const float* layer) {
    float sum = bias;
    for (std::size_t j = 0; j < kLayer; ++j)
        sum += weights[j] * layer[j];
    return sum;
}

MORVANE_WIDE_VECTORS void ScoreAll(const float* weights, const float* bias, const float* layer, float* out,
                                   std::size_t count) {
    for (std::size_t r = 0; r < count; ++r)
        out[r] = Score(weights + r * kLayer, bias[r], layer);
}

} // namespace

std::span<const float> TContextRun::Scores(std::size_t position) {
    ScoreAll(model->outputWeights, model->outputBias, Layer(position), scores.data(), model->readingCount);
    return scores;
}

int TContextRun::Best(std::size_t position, std::span<const int> candidates) {
    const float* hidden = Layer(position);
    int best = -1;
    float bestScore = 0;
    for (const int r : candidates) {
        if (r < 0 || std::uint32_t(r) >= model->readingCount)
            throw std::out_of_range("reading " + std::to_string(r) + " is not one of the model's");
        const float score =
            Score(model->outputWeights + std::size_t(r) * kLayer, model->outputBias[r], hidden);
        if (best < 0 || score > bestScore) {
            best = r;
            bestScore = score;
        }
    }
    return best;
}
