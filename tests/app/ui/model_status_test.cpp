/*
 * Checks the button that names the model in use and the menu it opens. The first tests call the
 * plain functions behind it: the label text, the meaning of a menu result, and the choice of
 * dialog or bottom sheet. The fixture then drives a real widget: props go in, a click opens the
 * menu, and a row, the scrim or finish() closes it. What was chosen comes back through the action
 * callbacks, which Calls records. Closing takes further turns of the event loop, so tests wait for
 * it before reading the record.
 */
#include "app/core/translation.h"
#include "app/ui/model_status.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// No test here looks at the numbers; what matters is that a model is present.
const TamsoInfo kInfo{1024, 4096, 256};

// Records what the menu asked for. The callbacks hold this object's address, so it must stay in
// place for as long as they can be called.
struct Calls
{
    QList<bool> selected;
    int installs = 0;

    ModelStatusProps::Actions actions(bool canInstall = true)
    {
        ModelStatusProps::Actions a;
        a.onSelect = [this](bool use) { selected << use; };
        // Left unset, onInstall stands for a shell that cannot install.
        if (canInstall)
            a.onInstall = [this] { ++installs; };
        return a;
    }
};

TEST(ModelStatusRules, TheLabelNamesTheModelInUse)
{
    // The model's name needs both a model and active use. A model that is present but not in use
    // gives "Без модели", and no model at all gives "Модель".
    struct Case
    {
        std::optional<TamsoInfo> info;
        bool active;
        QString label;
    } const cases[] = {
        {kInfo, true, "Ondrel"},
        {kInfo, false, "Без модели"},
        {std::nullopt, false, "Модель"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modelStatusLabel({c.info, c.active, false}), c.label);
}

TEST(ModelStatusRules, TheMenusResultChoosesTheAction)
{
    // Result 0 selects chat without a model, 1 selects the model and 2 installs if that action is
    // set. A dismissed menu (no result) and an unknown number such as 7 call nothing.
    struct Case
    {
        std::optional<int> result;
        bool canInstall;
        QList<bool> selected;
        int installs;
    } const cases[] = {
        {2, true, {}, 1},      {2, false, {}, 0},           {1, true, {true}, 0},
        {0, true, {false}, 0}, {std::nullopt, true, {}, 0}, {7, true, {}, 0},
    };
    for (const Case &c : cases) {
        Calls calls;
        runModelMenuResult(c.result, calls.actions(c.canInstall));
        // In a failure message -1 stands for no result.
        EXPECT_EQ(calls.selected, c.selected) << c.result.value_or(-1);
        EXPECT_EQ(calls.installs, c.installs) << c.result.value_or(-1);
    }
}

TEST(ModelStatusRules, DialogsFrom740LogicalPixels)
{
    EXPECT_EQ(popupFormForWidth(740), PopupForm::dialog);
    EXPECT_EQ(popupFormForWidth(1600), PopupForm::dialog);
    // Just under the limit is still a sheet; a width rounded to 740 first would give a dialog.
    EXPECT_EQ(popupFormForWidth(739.5), PopupForm::bottomSheet);
    EXPECT_EQ(popupFormForWidth(360), PopupForm::bottomSheet);
}

class ModelStatusTest : public testing::Test
{
protected:
    // Declared before the button because members are built in order and the button needs its
    // parent. The window also owns the button.
    QWidget window;
    ModelStatus *status = new ModelStatus(&window);
    Calls calls;

    // Call setProps first: the button takes its size here from the hint, which depends on the
    // label.
    void show(int width)
    {
        window.resize(width, 600);
        status->move(10, 10);
        status->resize(status->sizeHint());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the menu and waits until it is on screen.
    ModelMenu *open()
    {
        QTest::mouseClick(status, Qt::LeftButton);
        // The menu must exist as soon as the click returns, though it may become visible later.
        // Callers check for null.
        ModelMenu *menu = status->openMenu();
        if (menu) {
            EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 30000));
        }
        return menu;
    }

    // Compares translated titles, so callers pass the Russian source text. Null means there is no
    // such row, which one test relies on to prove a row is absent.
    static MenuRow *row(ModelMenu *menu, const QString &title)
    {
        for (MenuRow *r : menu->rows()) {
            if (r->titleText() == TranslationContext::tr(title))
                return r;
        }
        return nullptr;
    }

    // The menu closes on a later turn of the event loop.
    void waitClosed()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return status->openMenu() == nullptr; }, 30000));
        // Lets work still queued after the close run, so that a late callback is recorded before
        // the test reads the calls.
        QApplication::processEvents();
    }
};

TEST_F(ModelStatusTest, AWideWindowOpensADialogAndTheChoiceSelects)
{
    status->setProps({{kInfo, true, false}, calls.actions()});
    show(UiScale::px(740));
    EXPECT_EQ(status->labelText(), QStringLiteral("Ondrel"));
    ModelMenu *menu = open();
    ASSERT_NE(menu, nullptr);
    // The dialog is a window of its own, whereas the bottom sheet below lives inside the main
    // window.
    EXPECT_NE(qobject_cast<PopupDialog *>(menu->window()), nullptr);
    EXPECT_LE(menu->window()->width(), UiScale::px(380));
    MenuRow *model = row(menu, QStringLiteral("Ondrel"));
    MenuRow *plain = row(menu, QStringLiteral("Чат без модели"));
    ASSERT_TRUE(model && plain);
    EXPECT_TRUE(model->checkMark());
    EXPECT_FALSE(plain->checkMark());
    QTest::mouseClick(plain, Qt::LeftButton);
    waitClosed();
    // Exactly one call, and with false: the row for chat without a model turns the model off.
    EXPECT_EQ(calls.selected, QList<bool>{false});
}

TEST_F(ModelStatusTest, ANarrowWindowOpensABottomSheetThatTheScrimDismisses)
{
    status->setProps({{kInfo, false, false}, calls.actions()});
    show(UiScale::px(739));
    ModelMenu *menu = open();
    ASSERT_NE(menu, nullptr);
    auto *sheet = qobject_cast<BottomSheet *>(menu->parentWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(menu->window(), &window);
    // Along the bottom, the scrim above it.
    EXPECT_EQ(sheet->panelGeometry().bottom(), window.height() - 1);
    // A point near the top left corner lies on the scrim, clear of the panel at the bottom.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
    waitClosed();
    EXPECT_TRUE(calls.selected.isEmpty());
    EXPECT_EQ(calls.installs, 0);

    // "Готово" closes without a choice too; the install row installs.
    menu = open();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->doneButton(), Qt::LeftButton);
    waitClosed();
    EXPECT_TRUE(calls.selected.isEmpty());
    menu = open();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(row(menu, QStringLiteral("Установить Ondrel из файла")), Qt::LeftButton);
    waitClosed();
    EXPECT_EQ(calls.installs, 1);
}

TEST_F(ModelStatusTest, WithoutAModelTheMenuSaysSoAndChecksChatWithoutAModel)
{
    status->setProps({{std::nullopt, false, false}, calls.actions(false)});
    show(900);
    EXPECT_EQ(status->labelText(), QStringLiteral("Модель"));
    ModelMenu *menu = open();
    ASSERT_NE(menu, nullptr);
    MenuRow *none = row(menu, QStringLiteral("Нет установленных моделей"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(row(menu, QStringLiteral("Ondrel")), nullptr);
    EXPECT_TRUE(row(menu, QStringLiteral("Чат без модели"))->checkMark());
    // Installing is not offered while the shell cannot install.
    EXPECT_FALSE(row(menu, QStringLiteral("Установить Ondrel из файла"))->isEnabled());
    // The row only states a fact, so clicking it must neither choose anything nor close the menu.
    QTest::mouseClick(none, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(status->openMenu(), menu);
    menu->finish(std::nullopt);
    waitClosed();
    EXPECT_TRUE(calls.selected.isEmpty());
}

TEST_F(ModelStatusTest, AButtonGoneWhileTheMenuIsOpenCallsNothing)
{
    status->setProps({{kInfo, true, false}, calls.actions()});
    show(900);
    // The menu is deleted during the test, and a QPointer turns null when that happens.
    QPointer<ModelMenu> menu = open();
    ASSERT_TRUE(menu);
    delete status;
    status = nullptr;
    // With the button alive, 0 would call onSelect(false); with it gone the menu must still close
    // and be deleted, but report nothing.
    menu->finish(0);
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isNull(); }, 30000));
    QApplication::processEvents();
    EXPECT_TRUE(calls.selected.isEmpty());
}

TEST_F(ModelStatusTest, LoadingShowsAnIndicatorBesideTheLabel)
{
    status->setProps({{std::nullopt, false, false}, calls.actions()});
    // Both measurements use the same label, so any extra width comes from the indicator.
    const int idle = status->sizeHint().width();
    status->setProps({{std::nullopt, false, true}, calls.actions()});
    EXPECT_GT(status->sizeHint().width(), idle);
    EXPECT_EQ(status->toolTip(), TranslationContext::tr("Загрузка модели…"));
    status->setProps({{kInfo, true, false}, calls.actions()});
    EXPECT_TRUE(status->toolTip().isEmpty());
}

TEST_F(ModelStatusTest, CompactShowsTheIconOfWhatAnswersAndNamesItInTheToolTip)
{
    struct Case
    {
        ModelStatusProps::Data data;
        const char *icon;
    };
    const Case cases[] = {
        {{kInfo, true, false}, "sparkle"},
        {{kInfo, false, false}, "chat"},
        {{std::nullopt, false, false}, "chip"},
    };
    for (const Case &c : cases) {
        // The previous round left the button compact, so it is reset before the full width is
        // measured.
        status->setCompact(false);
        status->setProps({c.data, calls.actions()});
        const int full = status->sizeHint().width();
        status->setCompact(true);
        EXPECT_EQ(status->compactIcon(), QString::fromLatin1(c.icon));
        EXPECT_EQ(status->sizeHint(), UiScale::size(40, 40));
        EXPECT_LT(status->sizeHint().width(), full);
        // The icon alone names nothing, so the tool tip carries the label.
        EXPECT_EQ(status->toolTip(), status->labelText());
    }
    // While a model loads the tool tip says so, compact or not; back in full it has none.
    status->setProps({{std::nullopt, false, true}, calls.actions()});
    // The button is still compact here from the last round of the loop, and loading takes
    // precedence over the label.
    EXPECT_EQ(status->toolTip(), TranslationContext::tr("Загрузка модели…"));
    status->setProps({{kInfo, true, false}, calls.actions()});
    status->setCompact(false);
    EXPECT_TRUE(status->toolTip().isEmpty());
    EXPECT_GT(status->sizeHint().width(), UiScale::px(40));
}

} // namespace
} // namespace corvel
