#pragma once

// The building blocks of the settings-like pages: a card with a section heading, rows with an
// icon, a title and a subtitle, switches and drop-downs. Colours come from the palette at each
// paint; every interface text is a Russian source text shown translated.

#include "app/ui/elided_text.h"
#include "platform/color/color_scheme.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QStringList>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace corvel {

// One icon of the kit in a colour role of the palette.
class PaintedIcon : public QWidget
{
    Q_OBJECT
public:
    PaintedIcon(QString name, double logicalSize, QWidget *parent = nullptr);
    void setName(const QString &name);
    const QString &name() const { return m_name; }
    void setInk(color::Argb color::ColorScheme::*role);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    double m_size;
    color::Argb color::ColorScheme::*m_ink = &color::ColorScheme::onSurfaceVariant;
};

// An on/off switch in the Material form: a track with a thumb that is larger when on.
class SwitchToggle : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of a settings card. Tapping it emits clicked(); without a use it is disabled.
class SettingRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingRow(QWidget *parent = nullptr);

    // An icon name of the kit, or empty for none.
    void setIconName(const QString &icon);
    void setTitleSource(const QString &source);
    // A title shown as it is (a name that is user or language data).
    void setTitle(const QString &plain);
    const QString &titleSource() const { return m_titleSource; }
    // The subtitle: an interface text (translated) or, with `plain`, a text shown as it is.
    void setSubtitle(const QString &text, bool plain = false);
    void setSubtitleLines(int lines);
    // The title in the palette's error colour (a destructive action).
    void setDanger(bool danger);
    // A row that only holds its trailing views: no hover, no focus, taps do nothing.
    void setInert(bool inert);
    bool inert() const { return m_inert; }
    // Marks the row as the current choice of a list: drawn on the secondary container colour.
    void setHighlighted(bool highlighted);
    // Views placed at the row's end, in order.
    void addTrailing(QWidget *widget);

    ElidedText *title() const { return m_title; }
    ElidedText *subtitle() const { return m_subtitle; }
    PaintedIcon *icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();

    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_texts = nullptr;
    PaintedIcon *m_icon = nullptr;
    ElidedText *m_title = nullptr;
    ElidedText *m_subtitle = nullptr;
    QString m_titleSource;
    bool m_hovered = false;
    bool m_highlighted = false;
    bool m_inert = false;
};

// A small turning arc that shows work in progress.
class ProgressSpinner : public QWidget
{
    Q_OBJECT
public:
    ProgressSpinner(double logicalSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_size;
    double m_angle = 0;
    QVariantAnimation *m_turn;
};

// A row with a switch at its end. A tap anywhere on the row flips it and emits switched() with
// the new value; the shown value changes only through setValue (the owner's data decides).
class SwitchRow : public SettingRow
{
    Q_OBJECT
public:
    explicit SwitchRow(QWidget *parent = nullptr);
    void setValue(bool on);
    bool value() const;
    SwitchToggle *toggle() const { return m_toggle; }

signals:
    void switched(bool on);

protected:
    // The value is the owner's: a tap reports the wish, the next props show the result.
    void nextCheckState() override {}

private:
    SwitchToggle *m_toggle;
};

// A labelled drop-down: the title is the label, the current choice stands at the end with a
// chevron, and a tap opens the list of choices in a dialog or a bottom sheet.
class DropDownRow : public SettingRow
{
    Q_OBJECT
public:
    explicit DropDownRow(QWidget *parent = nullptr);

    // Russian source texts of the choices, in order.
    void setOptions(const QStringList &options);
    void setCurrent(int index);
    int current() const { return m_current; }
    QString currentText() const;
    const QStringList &options() const { return m_options; }

signals:
    // A choice was made; a dismissed list emits nothing.
    void chosen(int index);

private:
    QCoro::Task<> openList();

    QStringList m_options;
    int m_current = -1;
    ElidedText *m_value = nullptr;
    bool m_open = false;
};

// A card of rows: the section's icon in the primary colour and its title above them.
class SettingsCard : public QFrame
{
    Q_OBJECT
public:
    SettingsCard(QString icon, QString title, QWidget *parent = nullptr);
    void addRow(QWidget *row);
    ElidedText *heading() const { return m_heading; }

private:
    void applyMetrics();

    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_header = nullptr;
    PaintedIcon *m_icon = nullptr;
    ElidedText *m_heading = nullptr;
};

// An interface text in a step of the type scale, wrapping onto any number of lines (or at
// most `maxLines`); it follows the zoom and the language.
ElidedText *styledText(const QString &source, TextStyle style, QWidget *parent, int weight = -1,
                       int maxLines = 0);

// A vertically scrolling column that gives its content the full width.
QWidget *scrollingColumn(QWidget *content, QWidget *parent);

} // namespace corvel
