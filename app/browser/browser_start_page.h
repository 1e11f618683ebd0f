/*
 * Declares a page whose owner passes data and callbacks together through setProps and hears about
 * clicks only through those callbacks. The page doesn't alter its own data: a chosen provider or a
 * removed pin shows once the owner passes new props.
 */
#pragma once

// What a tab shows before anything is opened: the search providers to choose from, the way
// to the history, and the pinned sites.

#include "app/core/browser_data.h"
#include "app/core/search_provider.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace corvel {

class ElidedText;
class FlowLayout;
class LText;
class PushButton;

struct BrowserStartPageProps
{
    struct Data
    {
        SearchProvider provider = SearchProvider::yandex;
        QList<BrowserVisit> pins;

        // Lets setProps skip rebuilding the contents when only the callbacks are new.
        bool operator==(const Data &) const = default;
    };
    // Each may be empty. Without onProvider or onHistory the matching buttons are disabled;
    // without onOpen or onUnpin the click does nothing.
    struct Actions
    {
        std::function<void(SearchProvider)> onProvider;
        std::function<void()> onHistory;
        std::function<void(const QString &address)> onOpen;
        std::function<void(const BrowserVisit &)> onUnpin;
    };
    Data data;
    Actions actions;
};

class BrowserStartPage : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserStartPage(QWidget *parent = nullptr);

    void setProps(BrowserStartPageProps props);
    const BrowserStartPageProps &props() const { return m_props; }

    PushButton *providerChip(SearchProvider provider) const;
    PushButton *historyButton() const { return m_history; }
    int pinCount() const { return int(m_pinCards.size()); }
    // Null when the index is out of range.
    QWidget *pinCard(int index) const { return m_pinCards.value(index); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();
    void applyData();
    void syncPins();

    BrowserStartPageProps m_props;
    bool m_initialised = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_tile = nullptr;
    ElidedText *m_heading = nullptr;
    FlowLayout *m_chipFlow = nullptr;
    // Indexed by the provider's enum value.
    QList<PushButton *> m_chips;
    PushButton *m_history = nullptr;
    ElidedText *m_pinsHeading = nullptr;
    QVBoxLayout *m_pinsLayout = nullptr;
    // One card for each pin, in the same order.
    QList<QWidget *> m_pinCards;
};

} // namespace corvel
