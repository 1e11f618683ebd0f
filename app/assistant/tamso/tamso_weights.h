#pragma once

// A loaded Tamso model: dimensions, tokenizer and weights, validated once when the file is
// decoded and never changed afterwards, so one value can be shared by every reply.

#include "app/assistant/tamso/byte_pair_encoder.h"
#include "app/assistant/tamso/tamso_generation.h"
#include "app/assistant/tamso/tamso_info.h"
#include "app/assistant/tamso/tamso_layout.h"
#include "base/reply_style.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvel {

namespace tamso {
struct PackedCache;
struct PackedModel;
} // namespace tamso

class TamsoWeights
{
public:
    // Largest weights file accepted, in bytes.
    static constexpr std::int64_t maxFileSize = 33'554'432;

    // Validates a whole weights file held in memory. Throws FormatError with the exact short
    // message of the first failed check; keeps no reference to the bytes.
    static TamsoWeights decode(std::span<const std::uint8_t> bytes);

    // Reads and decodes the file at path. Only a regular file is read (symbolic links
    // followed), never more than the size limit plus one byte; a larger file fails with
    // FormatError "Checkpoint too large" without its contents being read. I/O failures
    // throw IoError.
    static TamsoWeights fromFile(const std::filesystem::path &path);

    const TamsoInfo &info() const { return m_info; }
    int width() const { return m_width; }
    int heads() const { return m_heads; }
    int layers() const { return m_layers; }
    int hidden() const { return m_hidden; }
    bool dialogue() const { return m_dialogue; }
    // Bytes of each token id; exactly vocab entries, empty for the special ids 0..6.
    const std::vector<std::string> &tokenBytes() const { return m_tokenBytes; }
    const tamso::MergeMap &merges() const { return m_merges; }
    // Every weight in file order, exactly as stored.
    const std::vector<float> &weights() const { return m_weights; }
    tamso::TamsoLayout layout() const;

    // The token ids of a text (byte-pair encoding of its UTF-8 bytes). Never fails.
    std::vector<int> encode(std::u16string_view text) const;

    // The reply text of a list of chosen ids: their bytes decoded leniently, with the run
    // of replacement characters at the very end removed, so a character whose bytes are
    // still incomplete stays invisible.
    std::u16string replyText(std::span<const int> ids) const;

    // Answers prompt by greedy decoding and calls emit, on the calling thread, with the whole
    // reply text each time it changes. Returns when the reply ends, the output limit is
    // reached or options.stop is requested. The style adds its prefix and style tokens;
    // previous, on a model trained on dialogues, puts the prompt after the earlier exchange
    // when that fits.
    void generate(std::u16string_view prompt, ReplyStyle style, const TamsoEmit &emit,
                  const std::optional<TamsoExchange> &previous = std::nullopt,
                  const TamsoRunOptions &options = {}) const;

    // The weights rearranged for the fast session, built on first use and shared by copies.
    const tamso::PackedModel &packed() const;

private:
    TamsoWeights() = default;

    TamsoInfo m_info;
    int m_width = 0;
    int m_heads = 0;
    int m_layers = 0;
    int m_hidden = 0;
    std::vector<std::string> m_tokenBytes;
    tamso::MergeMap m_merges;
    std::vector<float> m_weights;
    bool m_dialogue = false;
    std::shared_ptr<tamso::PackedCache> m_packed;
};

namespace tamso {
// The reply text of a byte string, as replyText decodes it.
std::u16string replyTextOfBytes(std::string_view bytes);
} // namespace tamso

} // namespace corvel
