#pragma once

// A quiet text button in the accent colour with an icon before its label, painted from the
// palette. Its label is a Russian source text shown translated.

#include <QAbstractButton>

namespace corvel {

class IconTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconTextButton(QString icon, QString label, QWidget *parent = nullptr);

    const QString &labelSource() const { return m_label; }
    QString labelText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    bool m_hovered = false;
};

} // namespace corvel
