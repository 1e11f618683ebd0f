/*
 * Loads a model checkpoint, checking it completely before returning it, and converts between text
 * and token ids. fromFile reads a regular file under a size cap and passes the bytes to decode,
 * which checks the prefix, the JSON header, the tokenizer merges and the weights in that order and
 * throws at the first mismatch. The merge table then serves encode, and the byte string of each
 * token serves replyText. packed rearranges the weights on first use, so loading does not pay for
 * it.
 */
#include "app/assistant/tamso/tamso_weights.h"

#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/utf8_text.h"
#include "base/errors.h"
#include "base/strict_json.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t headerLimit = 131'072;
// Ids 0 to 6 have no bytes and ids 7 to 262 are the 256 single bytes, so merges begin at 7 + 256 =
// 263.
constexpr int firstMergeId = 263;
// A merge can double the length of a token, so without a cap a short list of merges could demand
// exponentially long strings.
constexpr std::size_t maxTokenBytes = 512;

std::uint32_t readU32(const std::uint8_t *p)
{
    // Built by shifts, so the value is little-endian on any host and p needs no alignment.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// A JSON integer (written without fraction or exponent) within [lo, hi], else nothing.
std::optional<std::int64_t> integerIn(const Json &value, std::int64_t lo, std::int64_t hi)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // Compared with hi while still unsigned: a value above the int64 range would turn negative
        // in the cast and pass the upper bound. This needs hi to be non-negative.
        if (v > std::uint64_t(hi) || std::int64_t(v) < lo)
            return std::nullopt;
        return std::int64_t(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < lo || v > hi)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// A missing key, a value that is not an integer and one out of range all raise the same error,
// which names the key.
std::int64_t requiredField(const Json &header, const char *key, std::int64_t lo, std::int64_t hi)
{
    const auto it = header.find(key);
    std::optional<std::int64_t> v;
    if (it != header.end())
        v = integerIn(*it, lo, hi);
    if (!v)
        throw FormatError(std::string("Invalid checkpoint field: ") + key);
    return *v;
}

// Accepts 1 and 1.0, but not true or the string "1".
bool equalsOne(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() == 1;
    if (value.is_number_integer())
        return value.get<std::int64_t>() == 1;
    if (value.is_number_float())
        return value.get<double>() == 1.0;
    return false;
}

// An absent key or a value that is not a boolean counts as false.
bool isTrue(const Json &header, const char *key)
{
    const auto it = header.find(key);
    return it != header.end() && it->is_boolean() && it->get<bool>();
}

Json parseHeader(std::string_view text)
{
    StrictJsonError error;
    std::optional<Json> header = readStrictJson(text, error);
    if (!header)
        throw FormatError(error.message);
    return std::move(*header);
}

} // namespace

tamso::TamsoLayout TamsoWeights::layout() const
{
    return {m_width, m_hidden, m_layers, m_info.context, m_info.vocab};
}

TamsoWeights TamsoWeights::decode(std::span<const std::uint8_t> bytes)
{
    const auto length = static_cast<std::int64_t>(bytes.size());
    // The prefix is an 8-byte mark and a 4-byte header length. Checking for 12 bytes first keeps
    // the two reads below inside the span.
    if (length < 12 || length > maxFileSize)
        throw FormatError("Unknown checkpoint format");
    if (std::memcmp(bytes.data(), "COTAMSO1", 8) != 0)
        throw FormatError("Unknown checkpoint format");
    const std::int64_t h = readU32(bytes.data() + 8);
    if (h == 0 || h > headerLimit)
        throw FormatError("Invalid checkpoint header");
    // The sum is 64-bit and h is already capped, so it cannot wrap.
    if (12 + h > length)
        throw FormatError("Invalid checkpoint header");

    const Json header = parseHeader(
        std::string_view(reinterpret_cast<const char *>(bytes.data()) + 12, std::size_t(h)));
    if (!header.is_object())
        throw FormatError("Unsupported model");
    const auto format = header.find("format");
    const auto id = header.find("id");
    if (format == header.end() || !equalsOne(*format) || id == header.end() || !id->is_string() ||
        id->get_ref<const std::string &>() != "text-base-001")
        throw FormatError("Unsupported model");

    // width comes first because it bounds hidden. These upper limits also keep the weight count
    // far from overflow and make the later casts to int lossless.
    const std::int64_t width = requiredField(header, "width", 8, 256);
    const std::int64_t heads = requiredField(header, "heads", 1, 16);
    const std::int64_t hidden = requiredField(header, "hidden", width, 6 * width);
    const std::int64_t layers = requiredField(header, "layers", 1, 6);
    const std::int64_t context = requiredField(header, "context", 24, 1024);
    // Without the field the limit is half the context but at most 80: context 100 gives 50,
    // context 1024 gives 80. A value in the header may exceed 80, up to half the context.
    std::int64_t outputLimit = std::min<std::int64_t>(context / 2, 80);
    if (const auto it = header.find("outputLimit"); it != header.end()) {
        const auto v = integerIn(*it, 1, context / 2);
        if (!v)
            throw FormatError("Invalid checkpoint field: outputLimit");
        outputLimit = *v;
    }
    const std::int64_t vocab = requiredField(header, "vocab", 263, 4096);
    // Checked for presence and range only; the value is not kept.
    requiredField(header, "trainedSteps", 1, 100'000'000);

    // Each head takes width / heads columns, which must divide evenly to cover the whole width.
    if (width % heads != 0)
        throw FormatError("Invalid checkpoint dimensions");
    const auto merges = header.find("merges");
    // The vocabulary must be exactly the fixed ids plus one per merge: vocab 300 requires 37
    // merges.
    if (merges == header.end() || !merges->is_array() ||
        std::int64_t(merges->size()) + firstMergeId != vocab)
        throw FormatError("Invalid checkpoint dimensions");

    TamsoWeights model;
    model.m_tokenBytes.reserve(std::size_t(vocab));
    model.m_tokenBytes.resize(7);
    for (int b = 0; b < 256; ++b)
        model.m_tokenBytes.emplace_back(1, static_cast<char>(b));
    model.m_merges.reserve(merges->size());
    for (const Json &merge : *merges) {
        // The merge gets the next free id, and both parts must lie below it. A merge can therefore
        // build only on tokens already defined, never on itself, and the lower bound 7 shuts out
        // the ids without bytes.
        const auto defined = std::int64_t(model.m_tokenBytes.size());
        if (!merge.is_array() || merge.size() != 2)
            throw FormatError("Invalid tokenizer merge");
        const auto a = integerIn(merge[0], 7, defined - 1);
        const auto b = integerIn(merge[1], 7, defined - 1);
        if (!a || !b)
            throw FormatError("Invalid tokenizer merge");
        const std::string &left = model.m_tokenBytes[std::size_t(*a)];
        const std::string &right = model.m_tokenBytes[std::size_t(*b)];
        if (left.size() + right.size() > maxTokenBytes)
            throw FormatError("Invalid tokenizer merge");
        // emplace reports false for a pair seen before, so a repeated merge is refused instead of
        // silently losing its id.
        if (!model.m_merges.emplace(tamso::mergeKey(int(*a), int(*b)), int(defined)).second)
            throw FormatError("Invalid tokenizer merge");
        // Joined before push_back, because left and right refer to elements of the vector that
        // grows.
        std::string joined = left + right;
        model.m_tokenBytes.push_back(std::move(joined));
    }

    const tamso::TamsoLayout layout{width, hidden, layers, context, vocab};
    const std::int64_t n = layout.weightCount();
    // An exact match at 4 bytes per weight, so trailing bytes are refused as well as missing ones.
    if (length != 12 + h + 4 * n)
        throw FormatError("Incomplete checkpoint");

    model.m_weights.resize(std::size_t(n));
    const std::uint8_t *p = bytes.data() + 12 + h;
    for (std::int64_t i = 0; i < n; ++i, p += 4) {
        const float v = std::bit_cast<float>(readU32(p));
        // Refuses NaN, infinities and magnitudes above 1000; exactly 1000 passes.
        if (!std::isfinite(v) || std::fabs(v) > 1000.0f)
            throw FormatError("Invalid weight");
        model.m_weights[std::size_t(i)] = v;
    }

    // Both flags must be true for planReply to put an earlier exchange in front of the prompt.
    model.m_dialogue = isTrue(header, "directPrompt") && isTrue(header, "dialoguePrompt");
    model.m_info = TamsoInfo{int(context), int(vocab), int(outputLimit)};
    model.m_width = int(width);
    model.m_heads = int(heads);
    model.m_layers = int(layers);
    model.m_hidden = int(hidden);
    // A once_flag can be neither copied nor moved, so the cache sits behind a pointer, which keeps
    // the model movable. It is still empty here.
    model.m_packed = std::make_shared<tamso::PackedCache>();
    return model;
}

TamsoWeights TamsoWeights::fromFile(const std::filesystem::path &path)
{
    // O_NONBLOCK keeps a FIFO or a device from blocking the open; it is refused right after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw IoError(path.string(), std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below and those from decode.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st
    {};
    // Asks about the open descriptor rather than the path, so the checks apply to the very file
    // that is read.
    if (::fstat(fd, &st) != 0)
        throw IoError(path.string(), std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw IoError(path.string(), "Not a regular file");
    if (std::int64_t(st.st_size) > maxFileSize)
        throw FormatError("Checkpoint too large");

    // Read at most one byte past the limit, so a file that grew since fstat is caught
    // without being read whole.
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would look like the end of the file. A file of 100 bytes starts with 101, so if its size
        // holds, the end is found without growing.
        if (used == bytes.size()) {
            if (std::int64_t(bytes.size()) > maxFileSize)
                break;
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, maxFileSize + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            // A signal interrupted the read before it delivered data, so it is simply tried again.
            if (errno == EINTR)
                continue;
            throw IoError(path.string(), std::strerror(errno));
        }
        if (got == 0)
            break;
        used += std::size_t(got);
    }
    if (std::int64_t(used) > maxFileSize)
        throw FormatError("Checkpoint too large");
    bytes.resize(used);
    return decode(bytes);
}

const tamso::PackedModel &TamsoWeights::packed() const
{
    // Threads that arrive during the first call wait for it to finish. If packing throws, the flag
    // stays unset and the next call tries again.
    std::call_once(m_packed->once, [this] { m_packed->model = tamso::packModel(*this); });
    return m_packed->model;
}

std::vector<int> TamsoWeights::encode(std::u16string_view text) const
{
    return tamso::encodeBytesFast(tamso::utf8FromUtf16(text), m_merges);
}

std::u16string TamsoWeights::replyText(std::span<const int> ids) const
{
    std::string bytes;
    // All bytes are joined before decoding, since one character may be split between tokens. Each
    // id must be below the vocabulary size.
    for (int id : ids)
        bytes += m_tokenBytes[std::size_t(id)];
    return tamso::replyTextOfBytes(bytes);
}

std::u16string tamso::replyTextOfBytes(std::string_view bytes)
{
    std::u16string text = utf16FromUtf8Lossy(bytes);
    // A U+FFFD at the end may be a character whose remaining bytes come with the next token, so it
    // is held back. One in the middle stays, as later bytes cannot complete it.
    while (!text.empty() && text.back() == u'\uFFFD')
        text.pop_back();
    return text;
}

} // namespace corvel
