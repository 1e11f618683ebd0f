#pragma once

// A label that shows a Russian source text translated and follows language switches in
// place.

#include "app/core/translation.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <optional>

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

    // The label's font, a step of the type scale, following the zoom. Its families stay the
    // application font's, which follow the language.
    void setTextStyle(TextStyle style, int weight = -1)
    {
        const bool first = !m_style;
        m_style = style;
        m_weight = weight;
        applyTextStyle();
        if (first)
            connect(UiScale::notifier(), &ZoomNotifier::changed, this,
                    [this] { applyTextStyle(); });
    }

    const QString &sourceText() const { return m_source; }
    void setSourceText(QString source)
    {
        m_source = std::move(source);
        retranslate();
    }

    // Anything but Qt::ElideNone keeps the text on one line and cuts it with an ellipsis
    // where the label is too narrow.
    Qt::TextElideMode elideMode() const { return m_elide; }
    void setElideMode(Qt::TextElideMode mode)
    {
        m_elide = mode;
        if (mode != Qt::ElideNone)
            setWordWrap(false);
        updateGeometry();
        update();
    }

    QSize minimumSizeHint() const override
    {
        if (m_elide == Qt::ElideNone)
            return QLabel::minimumSizeHint();
        const QSize hint = QLabel::minimumSizeHint();
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")), hint.height()};
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QLabel::changeEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (m_elide == Qt::ElideNone) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const QString shown = fontMetrics().elidedText(text(), m_elide, area.width());
        style()->drawItemText(&painter, area,
                              int(QStyle::visualAlignment(layoutDirection(), alignment())),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    void retranslate() { setText(TranslationContext::tr(m_source)); }
    void applyTextStyle()
    {
        if (m_style)
            setFont(UiScale::font(*m_style, m_weight));
    }

    QString m_source;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    std::optional<TextStyle> m_style;
    int m_weight = -1;
};

} // namespace corvel
