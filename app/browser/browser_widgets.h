#pragma once

// Small painted pieces of the browser's views. Each paints from the palette in force, so a
// theme change repaints it frame by frame, and takes its sizes through UiScale.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace corvel {

// The thin line under the toolbar that runs while a page loads.
class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_sweep;
};

// A small outlined square showing the number of tabs.
class TabCountButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TabCountButton(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    int m_count = 1;
};

// One marker colour to choose, drawn selected while it is the current one.
class ColorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    ColorSwatch(QColor color, QString toolTipSource, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QColor m_color;
    QString m_toolTip;
};

// Rounds the corners of the view under it by painting the page colour outside the rounded
// outline; pointer events go through to the view.
class CornerMask : public QWidget
{
    Q_OBJECT
public:
    explicit CornerMask(QWidget *parent = nullptr);

    void setRadius(double logical);
    double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double m_radius = 14;
};

} // namespace corvel
