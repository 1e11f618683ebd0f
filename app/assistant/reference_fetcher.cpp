#include "app/assistant/reference_fetcher.h"

#include "app/core/utf8_text.h"
#include "base/errors.h"

#include <QStringDecoder>

namespace corvel {

QCoro::Task<Json> mediaWiki(std::shared_ptr<ReferenceFetcher> fetcher, QString address)
{
    const QByteArray body = co_await fetcher->fetch(std::move(address));
    co_return decodeMediaWikiBody(body);
}

Json decodeMediaWikiBody(const QByteArray &body)
{
    // Strict UTF-8: no byte-order mark (the JSON reader would skip one silently), no
    // malformed, overlong or surrogate sequences.
    if (body.startsWith("\xEF\xBB\xBF"))
        throw FormatError("Search response is not valid JSON");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body); // decoding happens on conversion
    Q_UNUSED(text);
    if (decoder.hasError())
        throw FormatError("Search response is not valid UTF-8");
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded())
        throw FormatError("Search response is not valid JSON");
    if (!value.is_object())
        throw FormatError("Search response is not an object");
    if (value.contains("error"))
        throw FormatError("Search provider rejected the request");
    return value;
}

QString percentEncoded(QStringView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Lone surrogates go out as U+FFFD.
    const std::string bytes = utf8::encode(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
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
    QString address = QStringLiteral("https://") + host.toString() + path.toString();
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        address += i == 0 ? u'?' : u'&';
        address +=
            percentEncoded(parameters[i].first) + u'=' + percentEncoded(parameters[i].second);
    }
    return address;
}

} // namespace corvel
