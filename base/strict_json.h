#pragma once

// The one reader for JSON text that comes from outside the program: stored documents,
// language packs, server answers and model headers. It accepts only strict UTF-8 without a
// byte-order mark and without a raw NUL byte, and it refuses any document nested deeper than
// maxStrictJsonDepth while parsing, so that no deep value is ever built.
//
// Why the depth limit: an ordered_json object keeps its members in a vector of pairs with a
// const key, so growing it copies the earlier members, and copying, comparing or printing a
// value recurses once per level. A value nested a hundred thousand levels deep would exhaust
// the stack of whoever touches it. No document this program reads comes near the limit.
//
// Why the NUL check: the parser takes a NUL byte for the end of its input, so a valid
// document followed by a NUL and anything at all would be read as valid.
//
// Header-only and free of Qt, so that the model engine can use it as well as the application.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvel {

inline constexpr std::size_t maxStrictJsonDepth = 512;

struct StrictJsonError
{
    enum class Kind
    {
        invalidUtf8,   // malformed, overlong or surrogate sequences, or past U+10FFFF
        byteOrderMark, // a leading byte-order mark, which the parser would skip silently
        nulByte,       // a raw NUL byte anywhere in the text
        tooDeep,       // arrays and objects nested deeper than maxStrictJsonDepth
        syntax,        // anything else the JSON grammar refuses
    };
    Kind kind = Kind::syntax;
    std::string message; // a short English description
};

namespace strict_json_detail {

// The offset of the first byte that does not belong to well-formed UTF-8, or npos.
inline std::size_t firstInvalidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The allowed range of the second byte narrows for the leading bytes whose shortest
        // forms would be overlong, surrogates or past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// Builds the value from the parser's events, refusing to open a level past the limit. The
// parser itself keeps its state on the heap, so neither side recurses.
class DepthLimitedBuilder
{
public:
    using Json = nlohmann::ordered_json;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(value); }
    bool string(Json::string_t &value) { return put(std::move(value)); }
    bool binary(Json::binary_t &value) { return put(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t &name)
    {
        // A repeated key keeps its first place and takes the later value.
        m_member = &(*m_open.back())[name];
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const Json::exception &e)
    {
        m_error = {StrictJsonError::Kind::syntax, e.what()};
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    const std::optional<StrictJsonError> &error() const { return m_error; }
    Json take() { return std::move(m_root); }

private:
    bool open(Json container)
    {
        if (m_open.size() >= maxStrictJsonDepth) {
            m_tooDeep = true;
            return false;
        }
        Json *placed = place(std::move(container));
        m_open.push_back(placed);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }

    // Values are only ever added to the innermost open container, so the pointers to the
    // outer ones stay valid while it fills.
    Json *place(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json &parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    Json m_root;
    std::vector<Json *> m_open;
    Json *m_member = nullptr;
    bool m_tooDeep = false;
    std::optional<StrictJsonError> m_error;
};

} // namespace strict_json_detail

// The value of text, or nullopt with the reason in error.
inline std::optional<nlohmann::ordered_json> readStrictJson(std::string_view text,
                                                            StrictJsonError &error)
{
    using Kind = StrictJsonError::Kind;
    const auto refuse = [&error](Kind kind, std::size_t offset, std::string message) {
        error = {kind, std::move(message) + " at offset " + std::to_string(offset)};
        return std::nullopt;
    };
    if (const std::size_t bad = strict_json_detail::firstInvalidUtf8(text);
        bad != std::string_view::npos)
        return refuse(Kind::invalidUtf8, bad, "Invalid UTF-8 byte");
    if (text.starts_with("\xEF\xBB\xBF"))
        return refuse(Kind::byteOrderMark, 0, "Unexpected byte-order mark");
    if (const void *nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size()))
        return refuse(Kind::nulByte, std::size_t(static_cast<const char *>(nul) - text.data()),
                      "Unexpected NUL byte");

    strict_json_detail::DepthLimitedBuilder builder;
    if (nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder))
        return builder.take();
    if (builder.tooDeep()) {
        error = {Kind::tooDeep,
                 "JSON nested deeper than " + std::to_string(maxStrictJsonDepth) + " levels"};
        return std::nullopt;
    }
    if (builder.error())
        error = *builder.error();
    else
        error = {Kind::syntax, "Invalid JSON"};
    return std::nullopt;
}

} // namespace corvel
