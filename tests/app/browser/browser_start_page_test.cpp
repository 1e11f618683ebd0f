// The browser's start page in a narrow pane or on a small phone: the provider chips wrap in
// centred lines and, like the way to the history, narrow to the column and cut their names
// rather than standing out of it.

#include "app/browser/browser_start_page.h"

#include "app/core/corvel_theme.h"
#include "app/ui/push_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "tests/support/fit_check.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(BrowserStartPage, FitsANarrowColumn)
{
    UiScale::setZoom(100);
    ThemeStyle::apply(buildTheme(CorvelTheme::paper));
    BrowserStartPage page;
    BrowserStartPageProps props;
    props.data.provider = SearchProvider::google;
    props.actions.onProvider = [](SearchProvider) {};
    props.actions.onHistory = [] {};
    page.setProps(props);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QList<PushButton *> chips;
    for (SearchProvider provider : kSearchProviders)
        chips << page.providerChip(provider);
    PushButton *history = page.historyButton();
    const auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);

    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        int lastRows = 0;
        for (const int width : {800, 420, 300, 220, 170, 130}) {
            SCOPED_TRACE(testing::Message()
                         << "width " << width << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            page.setLayoutDirection(direction);
            page.resize(width, 600);
            settle();
            ASSERT_EQ(page.width(), width);
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());

            QList<int> rowTops;
            QList<PushButton *> buttons = chips;
            buttons << history;
            for (PushButton *button : buttons) {
                SCOPED_TRACE(button->text().toStdString());
                EXPECT_EQ(overhang(button), QString());
                EXPECT_TRUE(isWholeOrCut(button->shownText(), button->text()))
                    << button->shownText().toStdString();
                // Cut only where the column leaves it less than it asks.
                EXPECT_EQ(button->shownText() == button->text(),
                          button->width() >= button->sizeHint().width());
                EXPECT_TRUE(button->rect().contains(button->textRect()));
                if (button != history && !rowTops.contains(button->y()))
                    rowTops << button->y();
            }
            // The narrower the column, the more lines the chips take, none overlapping.
            EXPECT_GE(int(rowTops.size()), lastRows);
            lastRows = int(rowTops.size());
            for (int i = 0; i < chips.size(); ++i) {
                for (int j = i + 1; j < chips.size(); ++j)
                    EXPECT_FALSE(chips[i]->geometry().intersects(chips[j]->geometry()))
                        << i << " and " << j;
            }
        }
        EXPECT_EQ(lastRows, int(chips.size()));
    }
}

} // namespace
} // namespace corvel
