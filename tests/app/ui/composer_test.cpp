/*
 * Tests the message composer from its plain rules up to the whole widget: when sending is allowed,
 * how text is cut to the length limit, which keys send, and what happens to attachments, focus,
 * zoom and language. Props go in through setProps(), and user actions come back through callbacks
 * that Calls counts. The composer does not change its owner's data itself, so a test plays the
 * shell by passing new props. Events are mostly sent straight to the widgets, which lets many
 * tests run without showing a window.
 */
#include "app/core/translation.h"
#include "app/ui/attachment_thumbnail.h"
#include "app/ui/composer.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Every callback of the composer, counted.
struct Calls
{
    int send = 0;
    int historyOnly = 0;
    int attach = 0;
    int stop = 0;
    QStringList removed;
    QStringList opened;
    QStringList edits;

    // The callbacks write through this, so the Calls object must still exist whenever one of them
    // runs.
    ComposerProps::Actions actions(bool stoppable = false)
    {
        ComposerProps::Actions a;
        a.onSend = [this] { ++send; };
        a.onSendHistoryOnly = [this] { ++historyOnly; };
        a.onAttach = [this] { ++attach; };
        a.onRemoveAttachment = [this](const QString &id) { removed << id; };
        a.onOpenAttachment = [this](const QString &id) { opened << id; };
        a.onTextChanged = [this](const QString &text) { edits << text; };
        // Left empty unless asked for: it is this callback, not the busy flag alone, that brings
        // up the stop button.
        if (stoppable)
            a.onStop = [this] { ++stop; };
        return a;
    }
};

// Sends only the press, and sends it synchronously, so the effect can be checked on the next line
// and the target needs neither focus nor a window. What gets typed comes from the text, not from
// the key code.
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

// Types text as a keyboard would, one character (a whole pair) at a time.
void type(QWidget *target, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "a" followed by an emoji, three units long, the first pass sends one unit; the
        // second sends two and adds one to i, so the loop ends at 3. A high surrogate at the very
        // end goes alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        press(target, 0, Qt::NoModifier, false, text.mid(i, length));
        i += length - 1;
    }
}

QString emoji(int count)
{
    QString text;
    // This emoji lies outside the basic plane and takes two UTF-16 units, so emoji(n) is 2n units
    // long.
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf8("😀");
    return text;
}

TEST(ComposerRules, SendIsEnabledUnlessBusyOrNothingToSend)
{
    // Text of nothing but white space counts as no text, and busy outweighs both text and
    // attachments.
    struct Case
    {
        bool busy;
        QString text;
        bool attachments;
        bool enabled;
    } const cases[] = {
        {false, "", false, false},       {false, "  \n\t ", false, false},
        {false, "", true, true},         {false, "привет", false, true},
        {false, " привет ", true, true}, {true, "привет", false, false},
        {true, "", true, false},         {true, "", false, false},
    };
    for (const Case &c : cases) {
        // One table checks both the bare rule and the button, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(composerCanSend(c.busy, c.text, c.attachments), c.enabled)
            << c.busy << " '" << c.text.toStdString() << "' " << c.attachments;

        Composer composer;
        Calls calls;
        QList<ComposerAttachment> attachments;
        if (c.attachments)
            attachments << ComposerAttachment{"f1", "", "отчёт.pdf"};
        composer.setProps({{c.text, attachments, c.busy}, calls.actions()});
        EXPECT_EQ(composer.sendButton()->isEnabled(), c.enabled) << c.text.toStdString();
        // The composer is never shown here, so isVisible() would be false for both buttons;
        // isVisibleTo() tells whether they would appear along with it.
        EXPECT_TRUE(composer.sendButton()->isVisibleTo(&composer));
        EXPECT_FALSE(composer.stopButton()->isVisibleTo(&composer));
    }
}

TEST(ComposerRules, TheSendButtonFollowsTypingAndAnEmptyCallbackDisablesIt)
{
    Composer composer;
    Calls calls;
    composer.setProps({{}, calls.actions()});
    EXPECT_FALSE(composer.sendButton()->isEnabled());
    type(composer.field(), QStringLiteral("а"));
    EXPECT_TRUE(composer.sendButton()->isEnabled());
    EXPECT_EQ(calls.edits, QStringList{QStringLiteral("а")});

    // An empty callback means that the action is not on offer. The text stays in place, so the
    // missing callback is the only reason for the disabled send button.
    ComposerProps::Actions none = calls.actions();
    none.onSend = {};
    none.onAttach = {};
    composer.setProps({{QStringLiteral("а"), {}, false}, none});
    EXPECT_FALSE(composer.sendButton()->isEnabled());
    EXPECT_FALSE(composer.attachButton()->isEnabled());
}

TEST(ComposerRules, ClipToRoomNeverSplitsAPair)
{
    // The pair is two units long. With "a" before it and room for 2, a plain cut would keep half
    // of the pair, so only "a" is kept. Two pairs with room for 3 keep one, and negative room
    // counts as none.
    const QString pair = emoji(1);
    struct Case
    {
        QString text;
        qsizetype room;
        QString kept;
    } const cases[] = {
        {"abc", 5, "abc"},      {"abc", 2, "ab"},     {"abc", 0, ""},
        {"abc", -3, ""},        {"a" + pair, 2, "a"}, {"a" + pair, 3, "a" + pair},
        {pair + pair, 3, pair}, {pair, 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clipToRoom(c.text, c.room), c.kept) << c.text.toStdString() << " " << c.room;
}

TEST(MessageField, PasteStopsAtTheLimitOnAWholePair)
{
    MessageField field;
    type(&field, QStringLiteral("a"));
    // 20,000 emoji are 40,000 units; after "a", room is left for 7,999 of them.
    QGuiApplication::clipboard()->setText(emoji(20000));
    field.paste();
    const QString text = field.text();
    // The text is now 15,999 units long. One unit of the 16,000 stays free, because only half a
    // pair would fit into it.
    EXPECT_EQ(text.size(), 1 + 2 * 7999);
    EXPECT_TRUE(text.back().isLowSurrogate());
    EXPECT_TRUE(text.startsWith(u'a'));

    // The last unit takes a letter; once full, typing adds nothing, and typed text takes the
    // place of a selection.
    press(&field, Qt::Key_B, Qt::NoModifier, false, QStringLiteral("b"));
    // The field is full by now, so this second letter has to be dropped.
    press(&field, Qt::Key_B, Qt::NoModifier, false, QStringLiteral("b"));
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength);
    QTextCursor cursor = field.textCursor();
    // The last pair and the "b": three units.
    cursor.setPosition(MessageField::kMaxLength - 3);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
    // Three units replace three. The selection has to count as room here: the field is full, and
    // without that nothing could be typed over it.
    press(&field, Qt::Key_C, Qt::NoModifier, false, QStringLiteral("cde"));
    EXPECT_TRUE(field.text().endsWith(QStringLiteral("cde")));
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength);
}

TEST(MessageField, TypingAndInputMethodsStopAtTheLimit)
{
    MessageField field;
    field.setText(QString(MessageField::kMaxLength - 1, u'x'));
    // One unit of room: a pair does not fit, a letter does, nothing after it.
    press(&field, 0, Qt::NoModifier, false, emoji(1));
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength - 1);
    // Input methods commit text through an event of their own, not through key presses, so the
    // limit has to hold on this path as well. With one unit free, "yz" is cut to "y".
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("yz"));
    QApplication::sendEvent(&field, &commit);
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength);
    EXPECT_TRUE(field.text().endsWith(u'y'));
    press(&field, Qt::Key_Z, Qt::NoModifier, false, QStringLiteral("z"));
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength);
    // A longer draft is cut when set.
    field.setText(QString(MessageField::kMaxLength + 10, u'q'));
    EXPECT_EQ(field.text().size(), MessageField::kMaxLength);
}

TEST(Composer, KeysSendAlsoOnRepeatAndWhileBusy)
{
    Composer composer;
    Calls calls;
    composer.setProps({{QStringLiteral("вопрос"), {}, false}, calls.actions()});
    MessageField *field = composer.field();
    press(field, Qt::Key_Return);
    press(field, Qt::Key_Return, Qt::NoModifier, true);
    // The keypad's Enter carries a modifier of its own, which must not keep it from sending.
    press(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(calls.send, 3);
    press(field, Qt::Key_Return, Qt::ControlModifier);
    press(field, Qt::Key_Return, Qt::ControlModifier, true);
    EXPECT_EQ(calls.historyOnly, 2);
    // Sending neither empties the field nor adds a line break; a new text comes from the owner
    // through the props.
    EXPECT_EQ(field->text(), QStringLiteral("вопрос"));

    // Puts the line break after the text, wherever setProps() left the caret.
    field->moveCursor(QTextCursor::End);
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("вопрос\n"));
    EXPECT_EQ(calls.send, 3);

    // Busy: the field is read-only, the keys still reach the owner, who ignores them.
    composer.setProps({{field->text(), {}, true}, calls.actions()});
    EXPECT_TRUE(field->isReadOnly());
    press(field, Qt::Key_Return);
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    press(field, Qt::Key_A, Qt::NoModifier, false, QStringLiteral("a"));
    // Of the three presses only the plain Return is reported. Shift+Return and the letter would
    // edit the text, which a read-only field refuses.
    EXPECT_EQ(calls.send, 4);
    EXPECT_EQ(field->text(), QStringLiteral("вопрос\n"));
    EXPECT_FALSE(composer.attachButton()->isEnabled());
}

TEST(Composer, StopTakesTheSendButtonsPlaceAndWorksWhileBusy)
{
    Composer composer;
    Calls calls;
    composer.resize(500, 80);
    composer.show();
    // Busy and with a stop callback, so the stop button shows. Busy without one keeps the send
    // button, disabled, as the table of SendIsEnabledUnlessBusyOrNothingToSend checks.
    composer.setProps({{QStringLiteral("текст"), {}, true}, calls.actions(true)});
    EXPECT_FALSE(composer.sendButton()->isVisible());
    ASSERT_TRUE(composer.stopButton()->isVisible());
    EXPECT_TRUE(composer.stopButton()->isEnabled());
    QTest::mouseClick(composer.stopButton(), Qt::LeftButton);
    EXPECT_EQ(calls.stop, 1);
    EXPECT_EQ(calls.send, 0);

    composer.setProps({{QStringLiteral("текст"), {}, false}, calls.actions()});
    EXPECT_TRUE(composer.sendButton()->isVisible());
    EXPECT_FALSE(composer.stopButton()->isVisible());
}

class ComposerAttachments : public testing::Test
{
protected:
    QTemporaryDir dir;
    // Initialized from dir, so it has to be declared after it.
    QString image = dir.filePath(QStringLiteral("cat.png"));

    void SetUp() override
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(image));
    }
};

TEST_F(ComposerAttachments, RowHeightChipsAndThumbnails)
{
    Composer composer;
    Calls calls;
    composer.resize(600, 200);
    composer.show();
    const QList<ComposerAttachment> documents = {{"d1", "", "отчёт.docx"},
                                                 {"d2", "", "заметки.txt"}};
    composer.setProps({{QString(), documents, false}, calls.actions()});
    ASSERT_TRUE(composer.attachmentRow()->isVisible());
    EXPECT_EQ(Composer::attachmentRowHeight(documents), 50);
    // attachmentRowHeight() gives the height before zoom; the widget itself has the scaled one.
    EXPECT_EQ(composer.attachmentRow()->height(), UiScale::px(50));
    // Documents only can still be sent without text.
    EXPECT_TRUE(composer.sendButton()->isEnabled());

    auto *chip = qobject_cast<QAbstractButton *>(composer.attachmentView("d1"));
    ASSERT_NE(chip, nullptr);
    // Lets pending layout work run, so that the clicks below meet children already in their
    // places.
    QApplication::processEvents();
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(UiScale::px(20), chip->height() / 2));
    EXPECT_EQ(calls.opened, QStringList{"d1"});
    // The chip is itself a button, and its remove button is a child of it. A click there must not
    // open the document too, which the check of calls.opened further down would reveal.
    auto *remove = chip->findChild<QAbstractButton *>();
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(calls.removed, QStringList{"d1"});

    QList<ComposerAttachment> mixed = documents;
    // The picture goes between the two documents, so the views have to be matched by id, not by
    // position. A single picture is enough to raise the whole row from 50 to 86.
    mixed.insert(1, {"i1", image, "cat.png"});
    composer.setProps({{QString(), mixed, false}, calls.actions()});
    EXPECT_EQ(Composer::attachmentRowHeight(mixed), 86);
    EXPECT_EQ(composer.attachmentRow()->height(), UiScale::px(86));
    // The chip stays the same view; the picture has its own.
    EXPECT_EQ(composer.attachmentView("d1"), chip);
    QWidget *box = composer.attachmentView("i1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), UiScale::px(118));
    auto *thumbnail = box->findChild<AttachmentThumbnail *>();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->props().data.file, image);
    QApplication::processEvents();
    QTest::mouseClick(thumbnail, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(calls.opened, (QStringList{"d1", "i1"}));
    auto *close = box->findChild<QAbstractButton *>();
    ASSERT_NE(close, nullptr);
    // Compared through the translation, so the check holds in whatever language is current.
    EXPECT_EQ(TranslationContext::tr("Убрать вложение"), close->toolTip());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(calls.removed, (QStringList{"d1", "i1"}));

    // Busy: every attachment is inert.
    composer.setProps({{QString(), mixed, true}, calls.actions()});
    EXPECT_FALSE(chip->isEnabled());
    // The old pointers are still good: the ids are unchanged, so the views were kept and only
    // disabled.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(UiScale::px(20), chip->height() / 2));
    QTest::mouseClick(close, Qt::LeftButton);
    QTest::mouseClick(thumbnail, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(calls.opened.size(), 2);
    EXPECT_EQ(calls.removed.size(), 2);

    composer.setProps({{QString(), {}, false}, calls.actions()});
    EXPECT_FALSE(composer.attachmentRow()->isVisible());
}

TEST(Composer, SurvivesAnUpdateWithFocusCaretAndScroll)
{
    QWidget window;
    auto *composer = new Composer(&window);
    window.resize(400, 300);
    composer->resize(400, 200);
    Calls calls;
    QString typed;
    ComposerProps::Actions actions = calls.actions();
    // Keeps the latest text instead of a list of edits, as a shell would, so that it can be handed
    // back below.
    actions.onTextChanged = [&typed](const QString &text) { typed = text; };
    composer->setProps({{}, actions});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    composer->focusMessage();
    MessageField *field = composer->field();
    // Twelve lines, each ended by Shift+Return, make thirteen with the empty last one, well above
    // the four the field shows before it scrolls.
    for (int i = 0; i < 12; ++i) {
        type(field, QStringLiteral("строка %1").arg(i));
        press(field, Qt::Key_Return, Qt::ShiftModifier);
    }
    EXPECT_EQ(field->visibleLines(), 4);
    ASSERT_GT(field->verticalScrollBar()->maximum(), 0);
    // Halfway down, so that a jump to either end would show.
    field->verticalScrollBar()->setValue(field->verticalScrollBar()->maximum() / 2);
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(5);
    field->setTextCursor(cursor);
    // Read only after the caret has moved, because setting the cursor may scroll the field by
    // itself.
    const int scroll = field->verticalScrollBar()->value();

    // The shell hands the typed text back together with something new.
    composer->setProps({{typed, {{"d1", "", "план.txt"}}, false}, actions});
    // The text handed back equals what the field holds, so it must not be set again: that would
    // reset the caret and the scroll position.
    EXPECT_EQ(composer->field(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->textCursor().position(), 5);
    EXPECT_EQ(field->verticalScrollBar()->value(), scroll);

    // A new text from the shell (another place's draft) replaces it.
    composer->setProps({{QStringLiteral("черновик"), {}, false}, actions});
    EXPECT_EQ(field->text(), QStringLiteral("черновик"));
    // The height follows the text down again, from four lines to one.
    EXPECT_EQ(field->visibleLines(), 1);
}

TEST(Composer, AZoomChangeChangesItsMetrics)
{
    Composer composer;
    composer.setProps({{}, Calls().actions()});
    // Set once the composer exists, so the checks below show that a live widget follows the zoom
    // and not only a new one.
    UiScale::setZoom(100);
    const int normal = composer.sendButton()->sizeHint().width();
    const int field = composer.field()->height();
    UiScale::setZoom(150);
    EXPECT_EQ(composer.sendButton()->sizeHint().width(), UiScale::px(40));
    EXPECT_GT(composer.sendButton()->sizeHint().width(), normal);
    EXPECT_GT(composer.field()->height(), field);
    // The zoom is shared by the whole program, so it is put back for the tests that run later.
    UiScale::setZoom(100);
}

TEST(Composer, RetranslatesItsHintAndToolTips)
{
    LanguageScope scope(LanguagePack::russian());
    Composer composer;
    EXPECT_EQ(composer.field()->placeholderText(), QStringLiteral("Напишите сообщение…"));
    // The source texts are the keys. The stop button's text is left out on purpose, for the last
    // check.
    const LanguagePack english{"en", "English",
                               PackStrings({{"Напишите сообщение…", "Write a message…"},
                                            {"Отправить сообщение", "Send message"}}),
                               false};
    scope.setLanguage(english, std::nullopt);
    // Delivers the posted language change now; no event loop runs in this test to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(composer.field()->placeholderText(), QStringLiteral("Write a message…"));
    EXPECT_EQ(composer.sendButton()->toolTip(), QStringLiteral("Send message"));
    // A text the pack lacks shows its source.
    EXPECT_EQ(composer.stopButton()->toolTip(), QStringLiteral("Остановить ответ"));
}

} // namespace
} // namespace corvel
