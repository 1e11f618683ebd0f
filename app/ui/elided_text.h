#pragma once

// Plain text on at most N lines, the last one cut with an ellipsis when the text goes on.
// QLabel elides only single lines, and word-wrapped labels grow without bound, so titles and
// extracts that must stop at two or five lines use this. The text is never markup.

#include "app/ui/ui_scale.h"
#include "platform/color/color_scheme.h"

#include <QPainter>
#include <QWidget>

namespace corvel {

// The lines `text` is shown in at `width` pixels: wrapped at word boundaries, line breaks
// kept, at most `maxLines` (0: no limit), the last shown line ending in "…" when text is left
// over. A word longer than the width breaks anywhere, or with `breakWords` false keeps its
// own line, cut with an ellipsis.
QStringList elideLines(const QString &text, const QFont &font, int width, int maxLines,
                       bool breakWords = true);

// Draws one line of plain text in `box`, cut with an ellipsis to fit. The line is aligned by
// the widget's direction (`alignment` is logical: leading, centre or trailing) and reads in
// its own: a Russian name in an Arabic interface keeps its punctuation and ellipsis in place.
// `textDirection` Qt::LayoutDirectionAuto takes the reading direction from the text's first
// strong letter; Qt::LeftToRight is for paths and web addresses, which read left to right in
// every language whatever their folder names are written in.
void drawTextLine(QPainter &painter, const QRect &box, Qt::Alignment alignment,
                  Qt::LayoutDirection direction, const QString &text,
                  Qt::LayoutDirection textDirection = Qt::LayoutDirectionAuto);

// The whole pixels a line of `text` needs: measured apart from a painter, the advance can come
// out a fraction short of what a painter draws, which would cut the line's last letter.
int lineRoom(const QFont &font, const QString &text);

class ElidedText : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedText(QWidget *parent = nullptr);

    // User, page or remote text, shown as it is.
    void setText(const QString &plain);
    // An interface text: a Russian source text, shown translated and following the language.
    void setSourceText(const QString &source);
    // The text as shown (translated when it is an interface text).
    QString text() const;

    void setMaxLines(int lines);
    // Whether a word longer than the width breaks anywhere (the default) or is cut with an
    // ellipsis on its own line, as a large title's words are.
    void setBreakWords(bool breakWords);
    // The font follows the zoom.
    void setTextStyle(TextStyle style, int weight = -1);
    // The colour role of the text, read from the palette at each paint.
    void setInk(color::Argb color::ColorScheme::*role);
    // A fixed colour instead of a role (text over a picture).
    void setFixedInk(const QColor &color);
    // Qt::AlignLeading (the default), Qt::AlignHCenter or Qt::AlignTrailing.
    void setAlignment(Qt::Alignment alignment);
    // How the text reads: from its content (Qt::LayoutDirectionAuto, the default), or
    // Qt::LeftToRight for a path or a web address.
    void setTextDirection(Qt::LayoutDirection direction);
    Qt::LayoutDirection textDirection() const { return m_textDirection; }

    QStringList shownLines() const
    {
        return elideLines(text(), font(), width(), m_maxLines, m_breakWords);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void changed();

    QString m_text;
    bool m_translated = false;
    int m_maxLines = 1;
    bool m_breakWords = true;
    TextStyle m_style = TextStyle::bodyMedium;
    int m_weight = -1;
    color::Argb color::ColorScheme::*m_ink = &color::ColorScheme::onSurface;
    QColor m_fixedInk;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    Qt::LayoutDirection m_textDirection = Qt::LayoutDirectionAuto;
};

} // namespace corvel
