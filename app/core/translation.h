#pragma once

// The one lookup every interface text passes through. Texts are written in Russian in the
// code; the language scope installs a translator over the current pack and the English
// fallback, and Qt tells every widget with a QEvent::LanguageChange when that changes.

#include "app/core/language_pack.h"

#include <QObject>
#include <QTranslator>
#include <optional>

namespace corvel {

// Marks a Russian source text kept in a table and translated where it is shown, so that the
// pack check finds it.
constexpr const char *trNoop(const char *source)
{
    return source;
}

// Translates from a current pack, then from the fallback pack; for the source language ("ru")
// it gives nothing, so Qt shows the source text. Packs change and texts are looked up on the
// UI thread only.
class PackTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit PackTranslator(QObject *parent = nullptr);

    void setPacks(LanguagePack language, std::optional<LanguagePack> fallback);
    const LanguagePack &language() const { return m_language; }
    const std::optional<LanguagePack> &fallback() const { return m_fallback; }

    // The translation of a source text, or a null string when neither pack has one.
    QString lookup(const QString &source) const;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    // QCoreApplication refuses to install an empty translator, and a pack may hold no strings.
    bool isEmpty() const override { return false; }

    static const char *const kContext;

private:
    LanguagePack m_language = LanguagePack::russian();
    std::optional<LanguagePack> m_fallback;
};

// Carries the current language to every view: while it exists its translator is installed
// in the application (one scope at a time; the newest one is in force). A new language
// sends QEvent::LanguageChange to every widget and sets the layout direction; a new fallback
// alone changes no widget.
class LanguageScope : public QObject
{
    Q_OBJECT

public:
    // `language` is never the "system" pseudo pack: resolve it first.
    explicit LanguageScope(LanguagePack language, std::optional<LanguagePack> fallback = {},
                           QObject *parent = nullptr);
    ~LanguageScope() override;

    const LanguagePack &language() const { return m_translator.language(); }
    const std::optional<LanguagePack> &fallback() const { return m_translator.fallback(); }

    void setLanguage(LanguagePack language, std::optional<LanguagePack> fallback);

    // The translation of a source text, or a null string when there is none.
    QString lookup(const QString &source) const { return m_translator.lookup(source); }

    // The scope whose translator is installed, or nullptr.
    static LanguageScope *current();

signals:
    void languageChanged(corvel::LanguageScope *scope);

private:
    void install();
    void applyDirection();

    PackTranslator m_translator;
};

struct TranslationContext
{
    // The text to show for a Russian source text: the current pack's translation, else the
    // English one, else the text itself. Without a scope, or in Russian, the text unchanged.
    static QString tr(const QString &source);
    static QString tr(const char *source) { return tr(QString::fromUtf8(source)); }
};

} // namespace corvel
