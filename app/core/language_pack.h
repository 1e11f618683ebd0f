#pragma once

// Language packs: maps from the Russian source texts of the interface to their translations.

#include "platform/desktop/locale_tag.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace corvel {

// An unmodifiable map from source texts to translations that keeps its insertion order.
// Copies share one table.
class PackStrings
{
public:
    using Entry = std::pair<QString, QString>;

    PackStrings() = default;
    // A key given twice keeps its first position and its last value, as a JSON object does.
    explicit PackStrings(const std::vector<Entry> &entries);
    PackStrings(std::initializer_list<Entry> entries) : PackStrings(std::vector<Entry>(entries)) {}

    // The translation of a source text, or nullptr.
    const QString *find(const QString &source) const;
    bool contains(const QString &source) const { return find(source) != nullptr; }
    qsizetype size() const { return m_data ? qsizetype(m_data->entries.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const std::vector<Entry> &entries() const;
    QStringList keys() const;

    bool operator==(const PackStrings &other) const;

private:
    struct Data
    {
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index;
    };
    std::shared_ptr<const Data> m_data;
};

// Where and how `LanguagePack::download` fetches. The defaults are the ones to ship; tests
// point the address at a loopback server and shorten the limits.
struct LanguageDownloadOptions
{
    // "{code}" is replaced by the language code. The published Material localizations of the
    // UI toolkit's standard controls, release 3.44.0, in the Application Resource Bundle form.
    QString addressTemplate =
        QStringLiteral("https://raw.githubusercontent.com/flutter/flutter/3.44.0/packages/"
                       "flutter_localizations/lib/src/l10n/material_{code}.arb");
    // From the moment the socket starts connecting until the request is on its way (the TLS
    // handshake included).
    std::chrono::milliseconds connectTimeout{8000};
    // The whole fetch, whatever it is waiting for.
    std::chrono::milliseconds deadline{15000};
    // When set, the only certificate authorities trusted; otherwise the system's.
    std::optional<QList<QSslCertificate>> trustedCertificates;
};

struct DownloadableLanguage
{
    QString code;
    QString alias;      // Russian and English names, for searching
    QStringList labels; // the base labels translated, in the order of `baseLabels()`
    QString name;       // the language's own name
};

struct LanguagePack
{
    QString code;
    QString name;
    PackStrings strings;
    bool rtl = false;

    static constexpr qint64 kMaxBytes = 524288;

    static const LanguagePack &system();  // "system": follow the platform's languages
    static const LanguagePack &russian(); // "ru": the source language

    // Throws FormatError("Invalid language pack").
    static LanguagePack fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    // Strict UTF-8 JSON of at most kMaxBytes. Throws FormatError.
    static LanguagePack fromBytes(const QByteArray &bytes);

    // The pack to show for the preferred locales, most wanted first. Among `packs` a later one
    // with the same code replaces an earlier one.
    static LanguagePack resolveSystem(const QList<desktop::LocaleTag> &locales,
                                      const QList<LanguagePack> &packs);

    // A small pack made from the built-in labels of a downloadable language, or nothing when
    // the code has no entry.
    static std::optional<LanguagePack> fromLabels(const QString &code);

    // Fetches a fuller pack for a code of `downloadableLanguages()`; runs on the calling
    // thread's event loop. The future fails with FormatError ("Unknown language", "Invalid
    // language response", "Language pack is too large", "Incomplete language data", "Invalid
    // language pack"), TimeoutError or NetworkError.
    static QFuture<LanguagePack> download(const QString &code,
                                          const LanguageDownloadOptions &options = {});

    LanguagePack copyWith(std::optional<QString> code = {}, std::optional<QString> name = {},
                          std::optional<PackStrings> strings = {},
                          std::optional<bool> rtl = {}) const;

    bool operator==(const LanguagePack &other) const = default;
};

// The Russian texts every made or downloaded pack translates, in order.
const QStringList &baseLabels();

// The languages that can be made from labels or downloaded, in order.
const std::vector<DownloadableLanguage> &downloadableLanguages();
const DownloadableLanguage *findDownloadableLanguage(const QString &code);

// Russian source texts and the keys of the downloaded resource that translate them, in order.
const std::vector<std::pair<QString, QString>> &downloadMessageKeys();

// Right to left for the downloadable languages that need it.
bool isRightToLeftCode(const QString &code);

} // namespace corvel

namespace corvel {

// Parses bytes with the strict reader of base/strict_json.h. Throws FormatError("Invalid
// UTF-8") for malformed UTF-8 and FormatError("Invalid JSON") for anything else it refuses
// (a byte-order mark, a NUL byte, nesting past its limit, bad syntax).
nlohmann::ordered_json parseStrictJson(const QByteArray &bytes);

} // namespace corvel
