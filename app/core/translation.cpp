/*
 * Looks interface texts up in the current pack, then in the fallback, and switches the running
 * application between languages. Qt reaches PackTranslator::lookup through translate, while
 * TranslationContext::tr reaches it through the scope in g_currentScope. A null string means "no
 * translation" on both paths. The constructor and setLanguage can put a scope in force, and its
 * destructor withdraws it.
 */
#include "app/core/translation.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace corvel {

namespace {

// Not owned: the destructor of the scope in force clears it, so it does not dangle.
LanguageScope *g_currentScope = nullptr;

} // namespace

const char *const PackTranslator::kContext = "corvel";

PackTranslator::PackTranslator(QObject *parent) : QTranslator(parent) {}

void PackTranslator::setPacks(LanguagePack language, std::optional<LanguagePack> fallback)
{
    m_language = std::move(language);
    m_fallback = std::move(fallback);
}

QString PackTranslator::lookup(const QString &source) const
{
    // Returns before the fallback is asked, which would otherwise put English texts into the
    // Russian interface.
    if (m_language.code == u"ru")
        return {};
    if (const QString *text = m_language.strings.find(source))
        return *text;
    if (m_fallback)
        if (const QString *text = m_fallback->strings.find(source))
            return *text;
    return {};
}

QString PackTranslator::translate(const char *context, const char *sourceText,
                                  const char *disambiguation, int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // Qt also asks installed translators for texts of other contexts, such as those of its own
    // dialogs; these are left to other translators.
    if (!sourceText || qstrcmp(context, kContext) != 0)
        return {};
    return lookup(QString::fromUtf8(sourceText));
}

LanguageScope::LanguageScope(LanguagePack language, std::optional<LanguagePack> fallback,
                             QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(language.code != u"system");
    m_translator.setPacks(std::move(language), std::move(fallback));
    install();
}

LanguageScope::~LanguageScope()
{
    // A scope replaced by a newer one was already uninstalled by install(), so its end must not
    // reset the newer scope's direction.
    if (g_currentScope == this) {
        g_currentScope = nullptr;
        QCoreApplication::removeTranslator(&m_translator);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
}

LanguageScope *LanguageScope::current()
{
    return g_currentScope;
}

void LanguageScope::setLanguage(LanguagePack language, std::optional<LanguagePack> fallback)
{
    Q_ASSERT(language.code != u"system");
    // Compared before setPacks overwrites the old pack. Equality covers code, name, strings and
    // direction, so an updated pack with the same code still counts as a change.
    const bool changed = !(language == m_translator.language());
    m_translator.setPacks(std::move(language), std::move(fallback));
    if (!changed)
        return;
    if (g_currentScope != this) {
        install();
    } else {
        // Set before the event goes out, so that its handlers already see the new direction.
        applyDirection();
        // The translator stays installed and now answers differently. Qt itself announces a
        // language change only when a translator is installed, and only once the event loop
        // runs; telling the application directly has it post the change to every window.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QEvent event(QEvent::LanguageChange);
            QCoreApplication::sendEvent(app, &event);
        }
    }
    emit languageChanged(this);
}

void LanguageScope::install()
{
    // Without this, Qt would go on to ask the older translator for texts the new one lacks.
    if (g_currentScope && g_currentScope != this)
        QCoreApplication::removeTranslator(&g_currentScope->m_translator);
    g_currentScope = this;
    QCoreApplication::installTranslator(&m_translator);
    applyDirection();
}

void LanguageScope::applyDirection()
{
    // Layout direction belongs to GUI applications, so nothing is set under a plain
    // QCoreApplication or before an application exists.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(language().rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

QString TranslationContext::tr(const QString &source)
{
    const LanguageScope *scope = LanguageScope::current();
    if (!scope)
        return source;
    const QString text = scope->lookup(source);
    // Tests for null rather than empty: a translation that is empty but not null is shown as it
    // is.
    return text.isNull() ? source : text;
}

} // namespace corvel
