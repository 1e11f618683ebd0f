#pragma once

// A choice chip: a rounded label that is one of a row of exclusive choices. The chosen one is
// filled in the secondary container colour and marked with a check; the others are outlined.
// Its label is a Russian source text shown translated.

#include "app/ui/kit_button.h"

namespace corvel {

class ChoiceChip : public KitButton
{
    Q_OBJECT
public:
    explicit ChoiceChip(QString label, QWidget *parent = nullptr);

    const QString &labelSource() const { return m_label; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_label;
    bool m_selected = false;
};

} // namespace corvel
