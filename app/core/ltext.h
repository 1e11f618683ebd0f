#pragma once

// A label that shows a Russian source text translated and follows language switches in
// place. Header-only so that the core library itself stays free of Qt Widgets; every view
// target that shows one links Widgets anyway.

#include "app/core/translation.h"

#include <QEvent>
#include <QLabel>

namespace corvel {

class LText : public QLabel
{
public:
    explicit LText(QString source = {}, QWidget *parent = nullptr)
        : QLabel(parent), m_source(std::move(source))
    {
        // Interface texts are never markup, whatever a translation holds.
        setTextFormat(Qt::PlainText);
        retranslate();
    }

    const QString &sourceText() const { return m_source; }
    void setSourceText(QString source)
    {
        m_source = std::move(source);
        retranslate();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QLabel::changeEvent(event);
    }

private:
    void retranslate() { setText(TranslationContext::tr(m_source)); }

    QString m_source;
};

} // namespace corvel
