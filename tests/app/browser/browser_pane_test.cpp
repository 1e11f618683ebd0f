#include "app/browser/browser_pane.h"

#include "app/browser/browser_history.h"
#include "app/browser/browser_tab.h"
#include "app/browser/browser_tab_strip.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_native_webview.h"
#include "veltane/webview_widget.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace corvel;
using corvel::engine::EncodableMap;
using corvel::engine::EncodableValue;
using corvel::testing::drainEvents;
using corvel::testing::FakeNativeWebView;
using corvel::testing::waitUntil;

namespace {

BrowserVisit page(const QString &host, QString label = {})
{
    return BrowserVisit{QStringLiteral("https://%1/").arg(host),
                        label.isEmpty() ? host : std::move(label)};
}

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << action->text() + (action->isEnabled() ? "" : " (off)") +
                   (action->isCheckable() && action->isChecked() ? " [x]" : "");
    return out;
}

class BrowserPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drainEvents();
        native.clear();
    }

    void TearDown() override
    {
        pane.reset();
        drainEvents();
    }

    void build(bool compact = false, std::optional<QString> initial = std::nullopt)
    {
        pane = std::make_unique<BrowserPane>(&session, std::move(initial));
        pane->resize(900, 640);
        apply(compact);
        pane->show();
    }

    void apply(bool compact = false)
    {
        BrowserPaneProps props;
        props.data.data = data;
        props.data.compact = compact;
        props.actions.onData = [this](const BrowserData &next) {
            reported.push_back(next);
            data = next;
        };
        props.actions.onProvider = [this](SearchProvider p) { providers.push_back(p); };
        props.actions.onClose = [this] { ++closes; };
        pane->setProps(props);
    }

    std::vector<QString> stripLabels() const
    {
        std::vector<QString> out;
        for (BrowserTabChip *chip : pane->tabStrip()->chips())
            out.push_back(chip->label()->text() + (chip->isActive() ? "*" : ""));
        return out;
    }

    FakeNativeWebView native;
    BrowserSession session;
    BrowserData data;
    std::unique_ptr<BrowserPane> pane;
    std::vector<BrowserData> reported;
    std::vector<SearchProvider> providers;
    int closes = 0;
};

} // namespace

TEST_F(BrowserPaneTest, TheStripShowsEveryTabAndRunsItsCommands)
{
    build();
    pane->state()->openVisit(page("a.example"));
    pane->state()->openVisit(page("b.example", QStringLiteral("<b>query</b> & more")));
    EXPECT_EQ(stripLabels(),
              (std::vector<QString>{"Новая вкладка", "a.example", "<b>query</b> & more*"}))
        << "page labels are shown as they are";
    EXPECT_EQ(pane->pages()->count(), 3);
    EXPECT_EQ(pane->pages()->currentWidget(), pane->page(2));

    QTest::mouseClick(pane->tabStrip()->chip(1), Qt::LeftButton);
    EXPECT_EQ(session.active(), 1);
    EXPECT_EQ(pane->pages()->currentWidget(), pane->page(1));
    QTest::mouseClick(pane->tabStrip()->chip(1)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(stripLabels(), (std::vector<QString>{"Новая вкладка", "<b>query</b> & more*"}));
    EXPECT_EQ(pane->page(1), nullptr) << "a closed tab's page goes";

    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(pane->tabStrip()->addButton(), Qt::LeftButton);
    EXPECT_EQ(session.tabs().size(), 8);
    EXPECT_FALSE(pane->tabStrip()->addButton()->isEnabled());

    auto *close = pane->findChild<QWidget *>(QStringLiteral("close-browser-pane"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(BrowserPaneTest, WithoutACloseCallbackThereIsNoCloseButton)
{
    build();
    BrowserPaneProps props = pane->props();
    props.actions.onClose = {};
    pane->setProps(props);
    EXPECT_FALSE(pane->tabStrip()->closeButton()->isVisibleTo(pane.get()));
}

TEST_F(BrowserPaneTest, FinishedPagesAndPinsGoOutAsNewDataThatBuildsOnItself)
{
    build();
    BrowserTabProps::Actions actions = pane->activePage()->props().actions;
    actions.onLoaded(page("a.example"));
    actions.onLoaded(page("b.example"));
    actions.onPin(page("b.example"));
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[1].history, (QList<BrowserVisit>{page("b.example"), page("a.example")}))
        << "the second change builds on the first before the shell hands it back";
    EXPECT_EQ(reported[2].pins, QList<BrowserVisit>{page("b.example")});
    EXPECT_EQ(pane->activePage()->props().data.data.pins, QList<BrowserVisit>{page("b.example")});

    // A page too long to be stored is not recorded, and nothing is reported.
    const QString longAddress = QStringLiteral("https://a.example/") + QString(4096, u'x');
    actions.onLoaded(BrowserVisit{longAddress, QStringLiteral("a.example")});
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(BrowserPaneTest, TheTabsMenuFollowsTheTabsAndTheHistorySwitch)
{
    build();
    EXPECT_EQ(menuTexts(pane->buildTabsMenu()),
              (QStringList{"История браузера", "Вернуть закрытую вкладку (off)",
                           "Закрыть остальные вкладки (off)", "Сохранять историю [x]"}));
    pane->state()->openVisit(page("a.example"));
    pane->state()->closeTab(1);
    pane->state()->addTab();
    EXPECT_EQ(menuTexts(pane->buildTabsMenu()),
              (QStringList{"История браузера", "Вернуть закрытую вкладку",
                           "Закрыть остальные вкладки", "Сохранять историю [x]"}));
    pane->buildTabsMenu()->actions()[3]->trigger();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported.back().recordHistory);
    EXPECT_TRUE(menuTexts(pane->buildTabsMenu())[3] == "Сохранять историю");

    pane->buildTabsMenu()->actions()[1]->trigger();
    EXPECT_EQ(stripLabels(),
              (std::vector<QString>{"Новая вкладка", "Новая вкладка", "a.example*"}));
    pane->buildTabsMenu()->actions()[2]->trigger();
    EXPECT_EQ(stripLabels(), (std::vector<QString>{"a.example*"}));
}

TEST_F(BrowserPaneTest, TheHistoryDialogFiltersOpensAndClears)
{
    data.history = {page("news.example.org"), page("wiki.example.org", QStringLiteral("Cats")),
                    page("other.example")};
    build();
    pane->showHistory();
    ASSERT_TRUE(waitUntil([&] { return pane->historyDialog() != nullptr; }));
    BrowserHistory *dialog = pane->historyDialog();
    EXPECT_EQ(dialog->size(), QSize(520, 490));
    EXPECT_EQ(dialog->shown().size(), 3);
    QTest::keyClicks(dialog->filterField(), QStringLiteral("  WIKI.Exam "));
    ASSERT_EQ(dialog->shown().size(), 1);
    EXPECT_EQ(dialog->shown().front().label, QStringLiteral("Cats"));
    dialog->filterField()->setText(QStringLiteral("cats wiki"));
    EXPECT_TRUE(dialog->shown().isEmpty()) << "label, a space and the address";
    dialog->filterField()->setText(QStringLiteral("cats https://wiki"));
    ASSERT_EQ(dialog->shown().size(), 1);

    dialog->choose(0);
    ASSERT_TRUE(waitUntil([&] { return session.tabs().size() == 2; }));
    // The tab loads the page, which then labels it with its host.
    EXPECT_EQ(pane->state()->initialVisit(1), page("wiki.example.org", QStringLiteral("Cats")));
    EXPECT_EQ(session.tabs().back().visit->address, QStringLiteral("https://wiki.example.org/"));
    EXPECT_EQ(session.active(), 1);
}

TEST_F(BrowserPaneTest, ClearingTheHistoryAsksFirstAndThenShowsItEmpty)
{
    data.history = {page("news.example.org")};
    build();
    pane->showHistory();
    ASSERT_TRUE(waitUntil([&] { return pane->historyDialog() != nullptr; }));
    QPointer<BrowserHistory> dialog = pane->historyDialog();
    EXPECT_TRUE(dialog->clearButton()->isVisibleTo(dialog));

    for (bool confirm : {false, true}) {
        QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
        BrowserConfirm *question = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            question = dialog->findChild<BrowserConfirm *>();
            return question && question->isVisible();
        }));
        EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("Очистить"));
        EXPECT_EQ(question->cancelButton()->text(), QStringLiteral("Отмена"));
        QTest::mouseClick(confirm ? question->confirmButton() : question->cancelButton(),
                          Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(reported.size(), confirm ? 1u : 0u);
    }
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(reported.back().history.isEmpty());
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(dialog->emptyNotice()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->emptyNotice()->text(), QStringLiteral("История пуста"));
    EXPECT_FALSE(dialog->clearButton()->isVisibleTo(dialog));
}

TEST_F(BrowserPaneTest, AHistoryChoiceAtEightTabsReplacesTheActiveTab)
{
    build();
    for (int i = 0; i < 7; ++i)
        pane->state()->addTab();
    data.history = {page("a.example")};
    apply();
    pane->showHistory();
    ASSERT_TRUE(waitUntil([&] { return pane->historyDialog() != nullptr; }));
    pane->historyDialog()->choose(0);
    ASSERT_TRUE(waitUntil([&] { return session.active() == 8; }));
    EXPECT_EQ(session.tabs().size(), 8);
    EXPECT_FALSE(session.tabSet().contains(7));
}

TEST_F(BrowserPaneTest, TabLabelsFollowThePageAndOnlyTheVisibleTabIsShown)
{
    build(false, QStringLiteral("https://a.example/start"));
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("loadRequest").empty(); }));
    EXPECT_EQ(stripLabels(), (std::vector<QString>{"Новая вкладка", "a.example*"}));
    BrowserTab *tab = pane->page(1);
    const std::int64_t id = tab->state()->controller()->controllerId();
    native.sendEvent(
        "onUrlChange",
        EncodableValue(EncodableMap{
            {"controllerId", id},
            {"url", searchResults(SearchProvider::google, u"кошки").toString().toStdString()}}));
    drainEvents();
    EXPECT_EQ(stripLabels(), (std::vector<QString>{"Новая вкладка", "кошки*"}));
    EXPECT_EQ(session.tabs().back().visit->label, QStringLiteral("кошки"));

    // Another tab shown: the page's web view is told it cannot be seen, and keeps its page.
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("setVisibility").empty(); }));
    native.clear();
    pane->state()->selectTab(0);
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("setVisibility").empty(); }));
    const auto visibility = native.callsOf("setVisibility");
    EXPECT_EQ(*visibility.back().argument("visible"), EncodableValue(false));
    EXPECT_EQ(visibility.back().id(), id);
    EXPECT_TRUE(native.callsOf("dispose").empty());
    EXPECT_EQ(pane->page(1), tab);
    pane->state()->selectTab(1);
    ASSERT_TRUE(waitUntil([&] {
        const auto calls = native.callsOf("setVisibility");
        return !calls.empty() && *calls.back().argument("visible") == EncodableValue(true);
    }));

    // Closing the tab closes its native view.
    pane->state()->closeTab(1);
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("dispose").empty(); }));
    EXPECT_EQ(native.callsOf("dispose").back().id(), id);
}

TEST_F(BrowserPaneTest, AResetSessionShowsAFreshBlankTab)
{
    build();
    pane->state()->openVisit(page("a.example"));
    BrowserTab *before = pane->page(0);
    session.reset();
    EXPECT_EQ(stripLabels(), (std::vector<QString>{"Новая вкладка*"}));
    ASSERT_NE(pane->page(0), nullptr);
    EXPECT_NE(pane->page(0), before) << "tab 0 of the reset session is a new tab";
    EXPECT_EQ(pane->pages()->count(), 1);
}

TEST_F(BrowserPaneTest, TheCompactPaneHasNoStripAndShowsTheTabsSheet)
{
    build(true);
    pane->state()->openVisit(page("a.example"));
    pane->state()->closeTab(1);
    pane->state()->addTab();
    EXPECT_FALSE(pane->tabStrip()->isVisibleTo(pane.get()));
    BrowserTab *tab = pane->activePage();
    EXPECT_TRUE(tab->props().data.compact);
    EXPECT_EQ(tab->props().data.tabCount, 2);

    pane->resize(390, 700);
    tab->props().actions.onTabs();
    ASSERT_TRUE(waitUntil([&] { return pane->tabsSheet() != nullptr; }));
    BrowserTabsSheet *sheet = pane->tabsSheet();
    EXPECT_EQ(sheet->rowCount(), 2);
    EXPECT_TRUE(sheet->restoreButton()->isVisibleTo(sheet));
    // Closing a tab from the sheet leaves it open and following the session.
    auto *row = sheet->row(0);
    QTest::mouseClick(row->findChild<IconButton *>(), Qt::LeftButton);
    EXPECT_EQ(sheet->rowCount(), 1);
    ASSERT_TRUE(pane->tabsSheet());
    QTest::mouseClick(sheet->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->tabsSheet() == nullptr; }));
    // The only tab was blank, so the page comes back in its place.
    ASSERT_EQ(session.tabs().size(), 1);
    EXPECT_EQ(session.tabs().back().visit, page("a.example"));
}

TEST_F(BrowserPaneTest, TheTabsSheetTakesAtMostSeventyTwoPercentOfTheWindow)
{
    build(true);
    for (int i = 0; i < 7; ++i)
        pane->state()->addTab();
    pane->resize(390, 500);
    pane->activePage()->props().actions.onTabs();
    ASSERT_TRUE(waitUntil([&] { return pane->tabsSheet() != nullptr; }));
    BrowserTabsSheet *sheet = pane->tabsSheet();
    EXPECT_EQ(sheet->rowCount(), 8);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_GT(sheet->height(), 100);
    EXPECT_LE(sheet->height(), int(500 * BrowserTabsSheet::kMaxHeightShare));
}
