#include "app/ui/interface_font.h"

#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QFontDatabase>

namespace corvel {

QStringList interfaceFontFamilies(const QString &languageCode, const QString &generalFamily)
{
    QStringList families{generalFamily};
    const QString language = languageCode.section(u'-', 0, 0).toLower();
    // The larger families first where someone installed them; the second of each pair is the
    // one the set-up installs.
    if (language == QLatin1String("ja"))
        families << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("IPAexGothic");
    else if (language == QLatin1String("zh"))
        families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei");
    return families;
}

void applyInterfaceFont(const QString &languageCode)
{
    const QStringList families = interfaceFontFamilies(
        languageCode, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QFont font = QApplication::font();
    if (font.families() == families)
        return;
    font.setFamilies(families);
    UiScale::setApplicationFont(font);
}

} // namespace corvel
