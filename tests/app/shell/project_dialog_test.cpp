// The project dialog, the text entry the folder actions ask with, and the list to choose
// from: their limits, their checks and what they close with.

#include "app/shell/project_dialog.h"

#include "app/shell/shell_dialogs.h"
#include "app/ui/elided_text.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// "𝄞" (a musical sign) takes two UTF-16 units.
const QString kWide = QString::fromUtf8("\xF0\x9D\x84\x9E");

// Walks the UTF-16 units and accepts a surrogate only as a high one directly followed by a low
// one. The tests use it to show that a cut did not leave half a character behind.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            // The bounds check comes first, so a high surrogate as the last unit counts as lone
            // without reading past the end.
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a valid pair, which the next round would otherwise report
            // as lone.
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Goes through the clipboard and a real Ctrl+V, so the text takes the field's own paste path and
// meets its limit there; setText would test a different path. The previous clipboard content is
// lost.
void paste(QWidget *field, const QString &text)
{
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

TEST(TextLimits, TypedAndPastedTextStopsAtTheLimitWithoutSplittingACharacter)
{
    // The limits count UTF-16 units, not characters. With 79 units present and a limit of 80, a
    // two-unit pair would end at 81, so it is dropped whole and the text stays at 79. With 76
    // present, two of three pairs fit exactly: 76 + 4 = 80.
    struct Case
    {
        const char *name;
        int limit;
        QString before;
        QString pasted;
        QString expected;
    } const cases[] = {
        {"a long paste is cut", 80, QString(), QString(100, u'я'), QString(80, u'я')},
        {"the cut falls inside a pair", 80, QString(79, u'a'), kWide + kWide, QString(79, u'a')},
        {"pairs that fit are kept", 80, QString(76, u'a'), kWide + kWide + kWide,
         QString(76, u'a') + kWide + kWide},
        {"a description of 240", 240, QString(), QString(300, u'ж'), QString(240, u'ж')},
        {"a description cut inside a pair", 240, QString(239, u'b'), kWide, QString(239, u'b')},
    };
    for (const Case &c : cases) {
        QLineEdit line;
        // The line edit is the validator's parent and deletes it, so a fresh pair is made for each
        // case.
        line.setValidator(new LengthLimit(c.limit, &line));
        line.setText(c.before);
        // Puts the cursor at the end with nothing selected, so the paste appends to the earlier
        // text instead of replacing it.
        line.end(false);
        BoundedTextEdit area(c.limit);
        area.setText(c.before);
        // The casts give both fields one common type, which the braced list needs for the loop to
        // deduce its element type.
        for (QWidget *field : {static_cast<QWidget *>(&line), static_cast<QWidget *>(&area)}) {
            field->show();
            paste(field, c.pasted);
        }
        EXPECT_EQ(line.text(), c.expected) << c.name << " (line)";
        EXPECT_EQ(area.text(), c.expected) << c.name << " (area)";
        EXPECT_FALSE(hasLoneSurrogate(line.text())) << c.name;
        EXPECT_FALSE(hasLoneSurrogate(area.text())) << c.name;
    }

    // Typing at the limit adds nothing; text set from outside is cut at its end.
    QLineEdit line;
    line.setValidator(new LengthLimit(80, &line));
    // 85 units and a pair make 87, so setText has to drop the last seven.
    line.setText(QString(85, u'x') + kWide);
    EXPECT_EQ(line.text(), QString(80, u'x'));
    line.show();
    line.setFocus();
    QTest::keyClicks(&line, "yz");
    EXPECT_EQ(line.text(), QString(80, u'x'));
}

TEST(EditDialog, HoldsAtMostEightyUnits)
{
    EditDialog dialog(QStringLiteral("Новая папка"), QString(), nullptr);
    dialog.show();
    // Offers 39 + 60 = 99 units. The odd start makes the limit fall in the middle of a pair.
    paste(dialog.field(), QString(39, u'п') + kWide.repeated(30));
    // 39 units and 20 pairs make 79; the next pair would be split at 80.
    EXPECT_EQ(dialog.field()->text(), QString(39, u'п') + kWide.repeated(20));
    EXPECT_FALSE(hasLoneSurrogate(dialog.field()->text()));
}

TEST(ProjectDialog, DoesNotCloseWhileTheNameIsBlankAndClosesWithTrimmedFields)
{
    ProjectDialog dialog(std::nullopt, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Новый проект"));
    // On a platform that does not activate the window no widget has focus at all, so that is
    // accepted too; focus on another widget is not.
    EXPECT_TRUE(dialog.nameField()->hasFocus() || QApplication::focusWidget() == nullptr);
    EXPECT_FALSE(dialog.nameError()->isVisible()) << "checks run only on save";
    // Spaces alone count as blank: saving keeps the dialog open, leaves the result empty and shows
    // the error.
    dialog.nameField()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.result().has_value());
    ASSERT_TRUE(dialog.nameError()->isVisible());
    EXPECT_EQ(dialog.nameError()->text(), QStringLiteral("Введите название"));

    dialog.nameField()->setText(QStringLiteral("  Диплом "));
    // The line break at the start is trimmed like the spaces, while the space inside the text
    // stays.
    dialog.descriptionField()->setText(QStringLiteral("\n Глава вторая  "));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(dialog.result().has_value());
    EXPECT_EQ(*dialog.result(),
              (ProjectFields{QStringLiteral("Диплом"), QStringLiteral("Глава вторая")}));
}

TEST(ProjectDialog, EditingStartsWithTheProjectAndCancelGivesNothing)
{
    const Project project{QStringLiteral("p1"), QStringLiteral("Ремонт"), QStringLiteral("Кухня")};
    // The task runs up to its first wait as soon as it is called and hands out no dialog, so the
    // dialog has to be looked up among the top-level widgets below.
    QCoro::Task<std::optional<ProjectFields>> asking = editProjectDialog(nullptr, project);
    ProjectDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<ProjectDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Изменить проект"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Ремонт"));
    EXPECT_EQ(dialog->descriptionField()->text(), QStringLiteral("Кухня"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Runs the event loop until the task ends, so this also checks that cancelling completes it
    // rather than leaving the caller waiting.
    EXPECT_FALSE(QCoro::waitFor(std::move(asking)).has_value());
}

TEST(ListDialog, GivesThePositionChosenOrNothing)
{
    ListDialog dialog(QStringLiteral("Переместить в папку"),
                      {QStringLiteral("Без папки"), QStringLiteral("Работа / Отчёты")}, nullptr);
    dialog.show();
    ASSERT_EQ(dialog.entryButtons().size(), 2);
    EXPECT_EQ(dialog.entryButtons()[1]->accessibleName(), QStringLiteral("Работа / Отчёты"));
    QTest::mouseClick(dialog.entryButtons()[1], Qt::LeftButton);
    // Positions count from zero, so the second entry gives 1. Since 0 is a real choice, "nothing
    // chosen" has to be an empty optional, as the rejected dialog below shows.
    EXPECT_EQ(dialog.chosen(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    ListDialog other(QStringLiteral("Переместить в папку"), {QStringLiteral("Без папки")}, nullptr);
    other.show();
    other.reject();
    EXPECT_FALSE(other.chosen().has_value());
}

} // namespace
} // namespace corvel
