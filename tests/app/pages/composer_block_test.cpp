// The composer block's row of captions and the web search button in columns down to the
// composer's least width, narrower than each of them in a language with long texts: each stands
// inside the row and paints its text inside its own box, cut with an ellipsis when it is narrowed.

#include "app/pages/composer_block.h"

#include "app/core/translation.h"
#include "app/pages/icon_text_button.h"
#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"
#include "tests/support/fit_check.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvel {
namespace {

class ComposerBlockFitTest : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override { UiScale::setZoom(100); }
};

TEST_P(ComposerBlockFitTest, TheRowNarrowsItsItemsAndTheyCutTheirTexts)
{
    UiScale::setZoom(GetParam());
    // Texts as long as some languages make them, longer than the narrower rows.
    LanguagePack pack;
    pack.code = QStringLiteral("de");
    pack.name = QStringLiteral("Deutsch");
    pack.strings = PackStrings{
        {QStringLiteral("Контекст"), QStringLiteral("Kontextfenster des Modells")},
        {QStringLiteral("Лимит ответа"), QStringLiteral("Höchstlänge jeder Antwort")},
        {QStringLiteral("Поиск в интернете"), QStringLiteral("Im ganzen Internet suchen")}};
    LanguageScope scope(pack);
    bool captionCut = false;
    bool labelCut = false;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const int logical : {160, 200, 250, 320, 900}) {
            const int width = UiScale::px(logical);
            SCOPED_TRACE(testing::Message() << "width " << logical << " zoom " << GetParam()
                                            << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            // On the page's ground, for the ink of the texts to stand out as it does there.
            QWidget host;
            host.setLayoutDirection(direction);
            host.setAutoFillBackground(true);
            const QRgb ground = AppearanceContext::palette(&host).surface;
            QPalette page = host.palette();
            page.setColor(QPalette::Window, QColor::fromRgba(ground));
            host.setPalette(page);
            auto *column = new QVBoxLayout(&host);
            column->setContentsMargins(0, 0, 0, 0);
            auto *block = new ComposerBlock;
            column->addWidget(block);
            ComposerBlockProps props;
            props.data.limits = TamsoInfo{1024, 4096, 256};
            props.data.webSearchAllowed = true;
            props.data.composer.text = QStringLiteral("kvazar"); // the search enabled
            props.actions.onWebSearch = [] {};
            block->setProps(props);
            host.resize(width, UiScale::px(400));
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            ASSERT_EQ(host.width(), width);
            const QImage image = host.grab().toImage();

            for (const LimitCaption *caption : {block->contextLabel(), block->limitLabel()}) {
                SCOPED_TRACE(caption->text().toStdString());
                ASSERT_TRUE(caption->isVisible());
                EXPECT_EQ(overhang(caption), QString());
                const QString shown = caption->shownText();
                EXPECT_TRUE(isWholeOrCut(shown, caption->text())) << shown.toStdString();
                captionCut = captionCut || shown != caption->text();
                EXPECT_EQ(shown == caption->text(),
                          caption->width() == caption->sizeHint().width());
                // Its ink, between the rounded ends, stays within its text's box.
                const QRect box(caption->mapTo(&host, QPoint()), caption->size());
                const QRect text = caption->textRect().translated(box.topLeft());
                const QRgb fill = image.pixel(box.center().x(), box.top() + 2);
                const auto ink = inkColumns(image, fill,
                                            QRect(box.left() + 2, box.top() + box.height() / 4,
                                                  box.width() - 4, box.height() / 2));
                ASSERT_TRUE(ink);
                EXPECT_GE(ink->first, text.left() - 1);
                EXPECT_LE(ink->second, text.right() + 1);
            }

            const IconTextButton *search = block->webSearchButton();
            EXPECT_EQ(overhang(search), QString());
            EXPECT_TRUE(isWholeOrCut(search->shownLabel(), search->labelText()))
                << search->shownLabel().toStdString();
            labelCut = labelCut || search->shownLabel() != search->labelText();
            EXPECT_EQ(search->shownLabel() == search->labelText(),
                      search->width() == search->sizeHint().width());
            const QRect box(search->mapTo(&host, QPoint()), search->size());
            const QRect label = search->labelRect().translated(box.topLeft());
            EXPECT_TRUE(box.contains(label));
            // Nothing painted past the label's end, in the button's end padding.
            const QRect endPadding =
                direction == Qt::LeftToRight
                    ? QRect(label.right() + 2, box.top(), box.right() - label.right() - 1,
                            box.height())
                    : QRect(box.left(), box.top(), label.left() - box.left() - 1, box.height());
            EXPECT_FALSE(inkColumns(image, ground, endPadding));
            EXPECT_TRUE(inkColumns(image, ground, label));
        }
    }
    EXPECT_TRUE(captionCut);
    EXPECT_TRUE(labelCut);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ComposerBlockFitTest, ::testing::Values(100, 150));

} // namespace
} // namespace corvel
