#pragma once

// The appearance and language settings shared by the first-run setup and the settings page:
// the theme (a grid of preview cards in a dialog), the interface language (a picker that can
// download more), the animation and backdrop switches, the search provider (setup only) and,
// on phones, the bottom-bar settings. The controls save nothing: each change is handed to the
// owner's callbacks, and with no callbacks every control is disabled.

#include "app/core/corvel_theme.h"
#include "app/core/language_pack.h"
#include "app/core/search_provider.h"
#include "app/pages/language_picker.h"
#include "app/ui/popup.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace corvel {

class ElidedText;
class LText;
class PaintedIcon;
class SearchProviderPicker;
class SettingRow;
class SwitchRow;

struct PreferenceControlsProps
{
    struct Data
    {
        CorvelTheme theme = CorvelTheme::midnight;
        QString languageCode;
        QString languageName;        // shown translated
        QList<LanguagePack> offered; // the packs the language picker lists, in order
        bool reduceMotion = false;
        bool showBackdrop = true;
        SearchProvider searchProvider = SearchProvider::yandex;
        int navigationSize = 0;
        bool navigationSwipe = false;
        bool animateNavigation = true;
        bool animateBrowser = true;
        bool setup = false;   // the first-run setup: with the provider, without phone switches
        bool phone = false;   // the platform is a phone: the bottom-bar settings
        bool enabled = false; // the owner takes changes

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(CorvelTheme)> onTheme;
        std::function<void(const LanguagePack &)> onLanguage;
        std::function<void(bool on)> onAnimations;
        std::function<void(bool on)> onBackdrop;
        std::function<void(SearchProvider)> onProvider;
        std::function<void(int size)> onNavigationSize;
        std::function<void(bool on)> onNavigationSwipe;
        std::function<void(bool on)> onAnimateNavigation;
        std::function<void(bool on)> onAnimateBrowser;
        // Fetches a downloadable language for the picker.
        LanguageDownload download;
    };
    Data data;
    Actions actions;
};

// The theme grid's columns for an available width: 6 from 630, 3 from 380, else 2.
int themeGridColumns(double width);
// The width of each card: (width - 10 (n - 1)) / n.
double themeCardWidth(double width);

// A tappable miniature of a theme in its four colours, with its label and a check mark when
// selected; the selected card has a border twice as thick in the primary colour.
class ThemePreviewCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ThemePreviewCard(CorvelTheme theme, QWidget *parent = nullptr);
    CorvelTheme theme() const { return m_theme; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override {}

private:
    CorvelTheme m_theme;
    bool m_selected = false;
    bool m_hovered = false;
};

// The six theme cards in declaration order, laid out by themeGridColumns.
class ThemeGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeGrid(CorvelTheme selected, QWidget *parent = nullptr);
    const QList<ThemePreviewCard *> &cards() const { return m_cards; }
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void picked(CorvelTheme theme);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<ThemePreviewCard *> m_cards;
};

// The theme dialog's content: the title "Тема", a close button and the grid.
class ThemeDialogContent : public PopupContent
{
    Q_OBJECT
public:
    explicit ThemeDialogContent(CorvelTheme selected, QWidget *parent = nullptr);
    ThemeGrid *grid() const { return m_grid; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    ThemeGrid *m_grid;
};

class PreferenceControls : public QWidget
{
    Q_OBJECT
public:
    explicit PreferenceControls(QWidget *parent = nullptr);

    void setProps(PreferenceControlsProps props);
    const PreferenceControlsProps &props() const { return m_props; }

    SettingRow *themeButton() const { return m_theme; }
    SettingRow *languageButton() const { return m_language; }
    SwitchRow *animationsSwitch() const { return m_animations; }
    SwitchRow *backdropSwitch() const { return m_backdrop; }
    SearchProviderPicker *providerPicker() const { return m_provider; }
    QWidget *navigationSizeChips() const { return m_sizeBox; }
    const QList<QPushButton *> &sizeChips() const { return m_chips; }
    SwitchRow *navigationSwipeSwitch() const { return m_swipe; }
    SwitchRow *animateNavigationSwitch() const { return m_animateNavigation; }
    SwitchRow *animateBrowserSwitch() const { return m_animateBrowser; }

    // The dialogs the buttons open; public so that tests can await them.
    QCoro::Task<> chooseTheme();
    QCoro::Task<> chooseLanguage();

signals:
    // A dialog of the controls was opened (its content is the popup's).
    void dialogOpened(QWidget *content);

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();

    PreferenceControlsProps m_props;
    bool m_initialised = false;
    SettingRow *m_theme = nullptr;
    QWidget *m_themeDot = nullptr;
    ElidedText *m_themeValue = nullptr;
    SettingRow *m_language = nullptr;
    ElidedText *m_languageValue = nullptr;
    SwitchRow *m_animations = nullptr;
    SwitchRow *m_backdrop = nullptr;
    SearchProviderPicker *m_provider = nullptr;
    QWidget *m_sizeBox = nullptr;
    ElidedText *m_sizeHeading = nullptr;
    QList<QPushButton *> m_chips;
    SwitchRow *m_swipe = nullptr;
    SwitchRow *m_animateNavigation = nullptr;
    SwitchRow *m_animateBrowser = nullptr;
};

} // namespace corvel
