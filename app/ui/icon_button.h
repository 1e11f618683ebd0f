#pragma once

// A round button showing one icon, painted from the palette so it follows a theme change
// frame by frame. Its tool tip is a Russian source text shown translated.

#include "app/ui/kit_button.h"

namespace corvel {

class IconButton : public KitButton
{
    Q_OBJECT
public:
    enum class Kind
    {
        standard,          // no fill; the icon in the on-surface-variant colour
        filled,            // the primary colour, the icon in on-primary
        tonal,             // the secondary container colour
        overlay,           // a small dark disc over a picture, the icon in white
        selected,          // a standard button shown as selected: the icon in the primary colour
        selectedContainer, // a switch that is on: the primary container colour
    };

    // `diameter` and `iconSize` are logical pixels.
    IconButton(QString icon, Kind kind, double diameter = 40, QWidget *parent = nullptr);

    const QString &iconName() const { return m_icon; }
    void setIconName(const QString &icon);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    void setIconSize(double logical);
    // The tool tip and accessible name, a Russian source text.
    void setToolTipSource(const QString &source);
    const QString &toolTipSource() const { return m_toolTip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_icon;
    Kind m_kind;
    double m_diameter;
    double m_iconSize;
    QString m_toolTip;
};

} // namespace corvel
