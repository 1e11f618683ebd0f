/*
 * Reads, checks, writes and selects interface translations, kept as a table from source text to
 * translated text. Bytes pass the size limit, the strict parser and then fromJson, which enforces
 * the rules for each field. Packs can also be made from the built-in label tables, without any
 * input. resolveSystem draws on both kinds: it walks the locales over the given packs and the
 * label tables, then falls back to English or Russian.
 */
#include "app/core/language_pack.h"

#include "app/core/ascii.h"
#include "base/errors.h"
#include "base/strict_json.h"

#include <QSet>

namespace corvel {

namespace {

using Json = nlohmann::ordered_json;

// Lengths are counted in UTF-16 code units, as QString::size gives them.
constexpr qsizetype kMaxNameLength = 80;
constexpr std::size_t kMaxStrings = 1500;
constexpr qsizetype kMaxKeyLength = 500;
constexpr qsizetype kMaxValueLength = 1500;

[[noreturn]] void invalidPack()
{
    throw FormatError("Invalid language pack");
}

// ^[a-zA-Z]{2,8}(-[a-zA-Z0-9]{1,8}){0,7}$
bool isValidCode(const QString &code)
{
    // split keeps empty parts, so "", "en-" and "en--US" all fail the minimum length, while
    // "pt-BR" passes.
    const QStringList parts = code.split(u'-');
    if (parts.size() > 8)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const qsizetype min = i == 0 ? 2 : 1;
        if (part.size() < min || part.size() > 8)
            return false;
        for (QChar c : part)
            if (i == 0 ? !ascii::isAlpha(c) : !ascii::isAlnum(c))
                return false;
    }
    return true;
}

QString toQString(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

PackStrings labelStrings(const DownloadableLanguage &language);

} // namespace

// Keeps one entry per source text. A repeated source keeps its first position and takes the last
// translation: a=1, b=2, a=3 gives a=3, b=2.
PackStrings::PackStrings(const std::vector<Entry> &entries)
{
    auto data = std::make_shared<Data>();
    data->entries.reserve(entries.size());
    for (const Entry &entry : entries) {
        const auto it = data->index.constFind(entry.first);
        if (it != data->index.cend()) {
            data->entries[std::size_t(*it)].second = entry.second;
            continue;
        }
        // The size before push_back is the index the new entry is about to get, so these two lines
        // must keep their order.
        data->index.insert(entry.first, qsizetype(data->entries.size()));
        data->entries.push_back(entry);
    }
    m_data = std::move(data);
}

// Returns nullptr when there is no entry, which differs from an empty translation. The pointer
// leads into the shared table and is valid only while some PackStrings still holds that table.
const QString *PackStrings::find(const QString &source) const
{
    if (!m_data)
        return nullptr;
    const auto it = m_data->index.constFind(source);
    return it == m_data->index.cend() ? nullptr : &m_data->entries[std::size_t(*it)].second;
}

const std::vector<PackStrings::Entry> &PackStrings::entries() const
{
    static const std::vector<Entry> empty;
    return m_data ? m_data->entries : empty;
}

QStringList PackStrings::keys() const
{
    QStringList result;
    result.reserve(size());
    for (const Entry &entry : entries())
        result.append(entry.first);
    return result;
}

bool PackStrings::operator==(const PackStrings &other) const
{
    // A shared table is equal without a look at its entries. Otherwise order counts: the same
    // pairs in another order are unequal, while a missing table equals an empty one.
    return m_data == other.m_data || entries() == other.entries();
}

const LanguagePack &LanguagePack::system()
{
    static const LanguagePack pack{
        QStringLiteral("system"), QStringLiteral("Как в системе"), {}, false};
    return pack;
}

const LanguagePack &LanguagePack::russian()
{
    static const LanguagePack pack{QStringLiteral("ru"), QStringLiteral("Русский"), {}, false};
    return pack;
}

// Throws FormatError at the first field that breaks a rule, so a partly filled pack is never
// returned. Members other than the four read here are ignored.
LanguagePack LanguagePack::fromJson(const Json &json)
{
    if (!json.is_object())
        invalidPack();

    const auto code = json.find("code");
    if (code == json.end() || !code->is_string())
        invalidPack();
    LanguagePack pack;
    pack.code = toQString(code->get_ref<const std::string &>());
    if (!isValidCode(pack.code))
        invalidPack();

    const auto name = json.find("name");
    if (name == json.end() || !name->is_string())
        invalidPack();
    const QString rawName = toQString(name->get_ref<const std::string &>());
    pack.name = rawName.trimmed();
    // Length is tested before trimming and emptiness after it: " it " is stored as "it", blanks
    // alone are refused, and padding counts towards the 80.
    if (rawName.size() > kMaxNameLength || pack.name.isEmpty())
        invalidPack();

    const auto strings = json.find("strings");
    if (strings == json.end() || !strings->is_object() || strings->size() > kMaxStrings)
        invalidPack();
    std::vector<PackStrings::Entry> entries;
    entries.reserve(strings->size());
    for (const auto &[key, value] : strings->items()) {
        if (!value.is_string())
            invalidPack();
        QString source = toQString(key);
        QString translation = toQString(value.get_ref<const std::string &>());
        if (source.size() > kMaxKeyLength || translation.size() > kMaxValueLength)
            invalidPack();
        entries.emplace_back(std::move(source), std::move(translation));
    }
    pack.strings = PackStrings(entries);

    const auto rtl = json.find("rtl");
    // An absent or null "rtl" leaves the value a new LanguagePack starts with; a number or a text
    // is refused.
    if (rtl != json.end() && !rtl->is_null()) {
        if (!rtl->is_boolean())
            invalidPack();
        pack.rtl = rtl->get<bool>();
    }
    return pack;
}

Json LanguagePack::toJson() const
{
    // This local hides the member of the same name, hence this->strings in the loop. ordered_json
    // keeps the entries in table order.
    Json strings = Json::object();
    for (const auto &[source, translation] : this->strings.entries())
        strings[source.toStdString()] = translation.toStdString();
    Json json = Json::object();
    json["code"] = code.toStdString();
    json["name"] = name.toStdString();
    json["strings"] = std::move(strings);
    json["rtl"] = rtl;
    return json;
}

// Accepts any JSON value, not only an object, so buildPack and fromBytes test is_object
// themselves.
Json parseStrictJson(const QByteArray &bytes)
{
    StrictJsonError error;
    std::optional<Json> json =
        readStrictJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
    if (!json)
        throw FormatError(error.kind == StrictJsonError::Kind::invalidUtf8 ? "Invalid UTF-8"
                                                                           : "Invalid JSON");
    return std::move(*json);
}

LanguagePack LanguagePack::fromBytes(const QByteArray &bytes)
{
    // Tested before parsing, so an oversized input costs no parsing work.
    if (bytes.size() > kMaxBytes)
        throw FormatError("Language pack is too large");
    const Json json = parseStrictJson(bytes);
    if (!json.is_object())
        invalidPack();
    return fromJson(json);
}

LanguagePack LanguagePack::copyWith(std::optional<QString> code, std::optional<QString> name,
                                    std::optional<PackStrings> strings,
                                    std::optional<bool> rtl) const
{
    // An argument left as nullopt keeps this pack's value; the others are taken as given, without
    // the checks of fromJson.
    return LanguagePack{code ? std::move(*code) : this->code, name ? std::move(*name) : this->name,
                        strings ? std::move(*strings) : this->strings, rtl.value_or(this->rtl)};
}

// The result holds only the base labels, so find gives nullptr for other texts. A code outside the
// built-in table gives nullopt.
std::optional<LanguagePack> LanguagePack::fromLabels(const QString &code)
{
    const DownloadableLanguage *language = findDownloadableLanguage(code);
    if (!language)
        return std::nullopt;
    return LanguagePack{language->code, language->name, labelStrings(*language),
                        isRightToLeftCode(language->code)};
}

// Locales are tried in list order, each against the packs by full tag, then by language alone,
// then against the built-in labels. An earlier locale that has only labels therefore wins over a
// later one with a full pack.
LanguagePack LanguagePack::resolveSystem(const QList<desktop::LocaleTag> &locales,
                                         const QList<LanguagePack> &packs)
{
    QHash<QString, qsizetype> byCode;
    // Of two packs with the same code the later one wins, since insert overwrites.
    for (qsizetype i = 0; i < packs.size(); ++i)
        byCode.insert(packs[i].code, i);

    static const QSet<QString> traditionalRegions{QStringLiteral("TW"), QStringLiteral("HK"),
                                                  QStringLiteral("MO")};
    for (const desktop::LocaleTag &locale : locales) {
        desktop::LocaleTag tag = locale;
        // Both parts are made canonical before either lookup. Pack codes are used as they stand
        // and must match exactly.
        tag.language = desktop::canonicalLanguage(tag.language);
        tag.region = desktop::canonicalRegion(tag.region);

        auto found = byCode.constFind(tag.fullTag());
        if (found == byCode.cend())
            found = byCode.constFind(tag.language);
        if (found != byCode.cend()) {
            if (tag.language != u"zh")
                return packs[*found];
            // Traditional Chinese readers are not served the simplified pack, even on an
            // exact tag.
            if (tag.script != u"Hant" && !traditionalRegions.contains(tag.region))
                return packs[*found];
            // Goes on to the next locale. With the packs zh and en and the locales zh in region
            // TW, then it: the first is skipped, the second has no pack, so the Italian label pack
            // is returned and not English.
            continue;
        }
        if (auto made = fromLabels(tag.language))
            return *made;
    }
    const auto english = byCode.constFind(QStringLiteral("en"));
    // Reached when no locale gave a pack, an empty list included.
    return english != byCode.cend() ? packs[*english] : russian();
}

// The order is a contract: index i here goes with labels[i] of each downloadable language. A label
// inserted or moved here needs the same change in each of those lists, or translations shift onto
// the wrong texts.
const QStringList &baseLabels()
{
    static const QStringList labels{
        QStringLiteral("Главная"),
        QStringLiteral("Чаты"),
        QStringLiteral("Файлы"),
        QStringLiteral("Изображения"),
        QStringLiteral("Настройки"),
        QStringLiteral("Браузер"),
        QStringLiteral("Новый чат"),
        QStringLiteral("Язык"),
        QStringLiteral("Тема"),
        QStringLiteral("Как в системе"),
        QStringLiteral("Напишите сообщение…"),
    };
    return labels;
}

const std::vector<DownloadableLanguage> &downloadableLanguages()
{
    // Initialisers are positional: the code, a text with the Russian and English names of the
    // language, its labels in baseLabels() order, and the language's own name for itself.
    static const std::vector<DownloadableLanguage> languages{
        {"uk",
         "украинский Ukrainian",
         {"Головна", "Чати", "Файли", "Зображення", "Налаштування", "Браузер", "Новий чат", "Мова",
          "Тема", "Як у системі", "Напишіть повідомлення…"},
         "Українська"},
        {"it",
         "итальянский Italian",
         {"Home", "Chat", "File", "Immagini", "Impostazioni", "Browser", "Nuova chat", "Lingua",
          "Tema", "Lingua di sistema", "Scrivi un messaggio…"},
         "Italiano"},
        {"pl",
         "польский Polish",
         {"Strona główna", "Czaty", "Pliki", "Obrazy", "Ustawienia", "Przeglądarka", "Nowy czat",
          "Język", "Motyw", "Język systemu", "Napisz wiadomość…"},
         "Polski"},
        {"tr",
         "турецкий Turkish",
         {"Ana sayfa", "Sohbetler", "Dosyalar", "Görseller", "Ayarlar", "Tarayıcı", "Yeni sohbet",
          "Dil", "Tema", "Sistem dili", "Bir mesaj yaz…"},
         "Türkçe"},
        {"ko",
         "корейский Korean",
         {"홈", "채팅", "파일", "이미지", "설정", "브라우저", "새 채팅", "언어", "테마",
          "시스템 언어", "메시지를 입력하세요…"},
         "한국어"},
        {"hi",
         "хинди Hindi",
         {"होम", "चैट", "फ़ाइलें", "चित्र", "सेटिंग्स", "ब्राउज़र", "नई चैट", "भाषा", "थीम", "सिस्टम की भाषा",
          "संदेश लिखें…"},
         "हिन्दी"},
        {"id",
         "индонезийский Indonesian",
         {"Beranda", "Obrolan", "Berkas", "Gambar", "Setelan", "Peramban", "Obrolan baru", "Bahasa",
          "Tema", "Bahasa sistem", "Tulis pesan…"},
         "Bahasa Indonesia"},
        {"nl",
         "нидерландский Dutch",
         {"Start", "Chats", "Bestanden", "Afbeeldingen", "Instellingen", "Browser", "Nieuwe chat",
          "Taal", "Thema", "Systeemtaal", "Schrijf een bericht…"},
         "Nederlands"},
        {"ro",
         "румынский Romanian",
         {"Acasă", "Conversații", "Fișiere", "Imagini", "Setări", "Browser", "Conversație nouă",
          "Limbă", "Temă", "Limba sistemului", "Scrie un mesaj…"},
         "Română"},
        {"vi",
         "вьетнамский Vietnamese",
         {"Trang chủ", "Trò chuyện", "Tệp", "Hình ảnh", "Cài đặt", "Trình duyệt",
          "Cuộc trò chuyện mới", "Ngôn ngữ", "Giao diện", "Ngôn ngữ hệ thống", "Nhập tin nhắn…"},
         "Tiếng Việt"},
        {"he",
         "иврит Hebrew",
         {"בית", "צ׳אטים", "קבצים", "תמונות", "הגדרות", "דפדפן", "צ׳אט חדש", "שפה", "ערכת נושא",
          "שפת המערכת", "כתבו הודעה…"},
         "עברית"},
        {"fa",
         "персидский Persian Farsi",
         {"خانه", "گفتوگوها", "پروندهها", "تصاویر", "تنظیمات", "مرورگر", "گفتوگوی جدید", "زبان",
          "پوسته", "زبان سیستم", "پیامی بنویسید…"},
         "فارسی"},
    };
    return languages;
}

// The comparison is exact and case-sensitive, so "IT" or "it-IT" gives nullptr. The pointer leads
// into a static table that does not change, so it may be kept.
const DownloadableLanguage *findDownloadableLanguage(const QString &code)
{
    for (const DownloadableLanguage &language : downloadableLanguages())
        if (language.code == code)
            return &language;
    return nullptr;
}

const std::vector<std::pair<QString, QString>> &downloadMessageKeys()
{
    // Each pair is the source text used as the key in the pack, then the key in the downloaded
    // resource. None of these texts is also a base label; a repeated one would replace that
    // label's translation, since PackStrings keeps the last.
    static const std::vector<std::pair<QString, QString>> keys{
        {"Назад", "backButtonTooltip"},
        {"Отмена", "cancelButtonLabel"},
        {"Закрыть", "closeButtonLabel"},
        {"Сохранить", "saveButtonLabel"},
        {"Поиск", "searchFieldLabel"},
        {"Удалить", "deleteButtonTooltip"},
        {"Готово", "doneButtonLabel"},
        {"Копировать", "copyButtonLabel"},
        {"Далее", "nextPageTooltip"},
        {"Свернуть меню", "closeButtonTooltip"},
        {"Развернуть меню", "openAppDrawerTooltip"},
    };
    return keys;
}

bool isRightToLeftCode(const QString &code)
{
    // The whole code is compared, so "he-IL" gives false; the callers here pass bare codes from
    // the language table.
    return code == u"he" || code == u"fa";
}

namespace {

PackStrings labelStrings(const DownloadableLanguage &language)
{
    std::vector<PackStrings::Entry> entries;
    // Gives one entry per base label, with an empty translation where the language has no label at
    // that index.
    for (qsizetype i = 0; i < baseLabels().size(); ++i)
        entries.emplace_back(baseLabels()[i], language.labels.value(i));
    return PackStrings(entries);
}

} // namespace

} // namespace corvel
