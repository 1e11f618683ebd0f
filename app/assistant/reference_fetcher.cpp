/*
 * Builds request addresses for the reference services and decodes their answers. httpsAddress()
 * joins the parts using percentEncoded(), mediaWiki() awaits the body from the fetcher, and
 * decodeMediaWikiBody() turns it into a JSON object or throws FormatError.
 */
#include "app/assistant/reference_fetcher.h"

#include "app/core/utf8_text.h"
#include "base/errors.h"
#include "base/strict_json.h"

namespace corvel {

// Both parameters are taken by value so that the coroutine frame owns them; the fetcher thus lives
// until its answer has arrived.
QCoro::Task<Json> mediaWiki(std::shared_ptr<ReferenceFetcher> fetcher, QString address)
{
    const QByteArray body = co_await fetcher->fetch(std::move(address));
    co_return decodeMediaWikiBody(body);
}

Json decodeMediaWikiBody(const QByteArray &body)
{
    StrictJsonError error;
    std::optional<Json> value =
        readStrictJson(std::string_view(body.constData(), std::size_t(body.size())), error);
    if (!value) {
        throw FormatError(error.kind == StrictJsonError::Kind::invalidUtf8
                              ? "Search response is not valid UTF-8"
                              : "Search response is not valid JSON");
    }
    if (!value->is_object())
        throw FormatError("Search response is not an object");
    // The MediaWiki API can report a failure inside an answer of status 200, so the status alone
    // does not show success.
    if (value->contains("error"))
        throw FormatError("Search provider rejected the request");
    return std::move(*value);
}

QString percentEncoded(QStringView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Lone surrogates go out as U+FFFD.
    const std::string bytes = utf8::encode(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Bytes above 0x7F may be negative as plain char and would index outside the hex table.
        // "Я" is D0 AF in UTF-8 and becomes "%D0%AF".
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += QChar(c);
        } else {
            out += u'%';
            out += QChar(hex[c >> 4]);
            out += QChar(hex[c & 0xf]);
        }
    }
    return out;
}

QString httpsAddress(QStringView host, QStringView path,
                     const QList<std::pair<QString, QString>> &parameters)
{
    // Host and path go in as they are, so they must already be in encoded form.
    QString address = QStringLiteral("https://") + host.toString() + path.toString();
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        address += i == 0 ? u'?' : u'&';
        address +=
            percentEncoded(parameters[i].first) + u'=' + percentEncoded(parameters[i].second);
    }
    return address;
}

} // namespace corvel
