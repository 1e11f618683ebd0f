/*
 * Drives the first-run setup without any page, through the functions it is given and the props it
 * hands out. Theme, language and backdrop edits gather in the flow and go out as previews, while
 * storing waits for finish(). The tests hold a save open, make it fail, or bring in a newly stored
 * workspace, and then check the busy state, the error text and what was saved. Props are a
 * snapshot of one moment, so they are fetched again after a change unless a test wants the old
 * ones.
 */
#include "app/shell/setup_flow.h"

#include "base/errors.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A save the test ends by hand, and the workspaces it was given.
struct ManualSave
{
    QList<Workspace> saved;
    // Read once the save has been released, so a test can set it at any time before that.
    bool fail = false;
    // When it is already true the save never suspends and ends within the call; otherwise it stays
    // open until the test sets it.
    bool release = false;
    SetupFlow::Save function()
    {
        // The function keeps a pointer to this object, so the ManualSave has to outlive the flow;
        // the tests declare it first. The workspace is taken by value and so stays valid while the
        // coroutine is suspended.
        return [this](Workspace w) -> QCoro::Task<> {
            // Recorded before waiting or failing, so saves still running and saves that fail are
            // counted too.
            saved << w;
            while (!release) {
                QTimer timer;
                timer.start(5);
                // Suspending on a short timer returns control to the event loop, so the test can
                // go on and set the release flag meanwhile.
                co_await timer;
            }
            if (fail)
                throw IoError("/x/workspace.json", "disk full");
        };
    }
};

TEST(SetupFlow, StartSavesOnceWithTheTrimmedNameAndMarksTheProfileConfigured)
{
    ManualSave save;
    SetupFlow flow(Workspace::initial(), {}, {save.function(), {}, {}, {}, {true, false}});
    // These props are kept on purpose: their onFinish still works after the save has begun, so the
    // second press really reaches the flow, and it is the flow itself that must refuse it.
    SetupPageProps props = flow.props();
    props.actions.onFinish(QStringLiteral("   "));
    // A second press while the save runs: nothing more is saved, and the page is disabled.
    props.actions.onFinish(QStringLiteral("other"));
    EXPECT_TRUE(flow.busy());
    // Props fetched during the save carry empty handlers, so the page has nothing to call, besides
    // being told that it is busy.
    const SetupPageProps busy = flow.props();
    EXPECT_TRUE(busy.data.busy);
    EXPECT_FALSE(busy.actions.onFinish);
    EXPECT_FALSE(busy.data.preferences.enabled);
    EXPECT_FALSE(busy.actions.preferences.onTheme);
    save.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow.busy(); }, 30000));
    ASSERT_EQ(save.saved.size(), 1);
    // A name of spaces is trimmed to nothing and saved that way; unlike a project, a profile may
    // go without a name.
    EXPECT_EQ(save.saved[0].name, QString());
    EXPECT_TRUE(save.saved[0].welcomed);
    EXPECT_TRUE(save.saved[0].profileConfigured);
    EXPECT_FALSE(flow.error());
}

TEST(SetupFlow, AFailedSaveShowsItsTextClearsBusyAndCanBeRetried)
{
    ManualSave save;
    save.fail = true;
    save.release = true;
    SetupFlow flow(Workspace::initial(), {}, {save.function(), {}, {}, {}, {true, false}});
    // The flow catches the failure and turns it into an error text. Were it to escape, waitFor
    // would throw it on into the test.
    QCoro::waitFor(flow.finish(QStringLiteral(" Вера ")));
    EXPECT_EQ(flow.error(), QStringLiteral("Не удалось сохранить профиль."));
    EXPECT_FALSE(flow.busy());
    EXPECT_TRUE(flow.props().actions.onFinish);
    save.fail = false;
    QCoro::waitFor(flow.finish(QStringLiteral("Вера")));
    // Two, because the failed attempt was recorded as well; the retry is the second entry.
    ASSERT_EQ(save.saved.size(), 2);
    EXPECT_EQ(save.saved[1].name, QStringLiteral("Вера"));
}

TEST(SetupFlow, PreviewsGoToTheRootAndAreSavedOnlyByStart)
{
    ManualSave save;
    save.release = true;
    QList<Workspace> previews;
    // The first function stores and the second receives each preview as a whole workspace.
    SetupFlow flow(
        Workspace::initial(), {LanguagePack::russian()},
        {save.function(), [&](const Workspace &w) { previews << w; }, {}, {}, {true, false}});
    flow.props().actions.preferences.onTheme(CorvelTheme::paper);
    flow.props().actions.preferences.onLanguage(LanguagePack::russian());
    ASSERT_EQ(previews.size(), 2);
    // The second preview came from the language but still carries the theme, so edits add up
    // rather than replace each other.
    EXPECT_EQ(previews[1].theme, CorvelTheme::paper);
    EXPECT_EQ(previews[1].language, LanguagePack::russian());
    EXPECT_TRUE(save.saved.isEmpty());
    EXPECT_EQ(flow.props().data.preferences.theme, CorvelTheme::paper);
    QCoro::waitFor(flow.finish(QStringLiteral("Ян")));
    ASSERT_EQ(save.saved.size(), 1);
    EXPECT_EQ(save.saved[0].theme, CorvelTheme::paper);
}

TEST(SetupFlow, WhatIsStoredMeanwhileJoinsTheEditsAndStartKeepsBoth)
{
    ManualSave save;
    save.release = true;
    SetupFlow flow(Workspace::initial(), {}, {save.function(), {}, {}, {}, {true, false}});
    QSignalSpy changed(&flow, &SetupFlow::changed);
    flow.props().actions.preferences.onTheme(CorvelTheme::forest);
    flow.props().actions.preferences.onBackdrop(false);

    // The zoom keys and a handed-over model store while the setup shows; so does a theme,
    // which the edited one outweighs, and a language, which the setup left alone.
    Workspace::Changes meanwhile;
    meanwhile.zoom = 120;
    meanwhile.useTamso = false;
    meanwhile.theme = CorvelTheme::sand;
    meanwhile.language = LanguagePack::russian();
    // Taken after the two edits, so that the comparison below counts only what rebase announces.
    const int before = int(changed.count());
    // Merges field by field: what the user edited stays, and the rest comes from the stored
    // workspace. The theme therefore remains forest although sand was stored, while zoom 120 and
    // Russian are taken over.
    flow.rebase(Workspace::initial().copyWith(meanwhile));
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_EQ(flow.props().data.preferences.theme, CorvelTheme::forest);
    EXPECT_EQ(flow.props().data.preferences.languageCode, QStringLiteral("ru"));
    EXPECT_FALSE(flow.props().data.showBackdrop);
    // The same stored workspace again changes nothing.
    flow.rebase(Workspace::initial().copyWith(meanwhile));
    EXPECT_EQ(changed.count(), before + 1);

    // Saves the merged workspace; starting from the initial one instead would undo the zoom and
    // the model choice stored in the meantime.
    QCoro::waitFor(flow.finish(QStringLiteral("Ян")));
    ASSERT_EQ(save.saved.size(), 1);
    const Workspace &saved = save.saved[0];
    EXPECT_EQ(saved.zoom, 120);
    EXPECT_FALSE(saved.useTamso);
    EXPECT_EQ(saved.theme, CorvelTheme::forest);
    EXPECT_FALSE(saved.showBackdrop);
    EXPECT_EQ(saved.language, LanguagePack::russian());
    EXPECT_EQ(saved.name, QStringLiteral("Ян"));
    EXPECT_TRUE(saved.profileConfigured);
}

TEST(SetupFlow, AvatarFailuresShowTheirTextsUntilAPictureIsPicked)
{
    std::function<QCoro::Task<std::optional<QString>>()> next;
    // Looks up the current outcome at each call, so one flow can go through all the cases. The
    // variable is captured by reference and is declared before the flow so that it outlives it.
    SetupFlow::PickAvatar pick = [&] { return next(); };
    SetupFlow flow(Workspace::initial(), {}, {{}, {}, pick, {}, {true, false}});
    struct Case
    {
        std::function<QCoro::Task<std::optional<QString>>()> outcome;
        std::optional<QString> error;
        std::optional<QString> avatar;
    } const cases[] = {
        {[]() -> QCoro::Task<std::optional<QString>> {
             // The co_return after the throw is never reached but makes the lambda a coroutine, so
             // the exception travels inside the task, as from a real picker, instead of leaving
             // the call directly.
             throw FileTooLarge();
             co_return std::nullopt;
         },
         QStringLiteral("Аватар должен быть не больше 1 МБ."), std::nullopt},
        // Cancelling changes nothing, the error stays.
        {[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         QStringLiteral("Аватар должен быть не больше 1 МБ."), std::nullopt},
        {[]() -> QCoro::Task<std::optional<QString>> {
             throw FormatError("Image dimensions");
             co_return std::nullopt;
         },
         QStringLiteral("Не удалось прочитать изображение."), std::nullopt},
        {[]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("cGljdHVyZQ=="); },
         std::nullopt, QStringLiteral("cGljdHVyZQ==")},
    };
    // The order matters, since the flow keeps its state between cases: the cancelled pick expects
    // the error left by the one before, and the picture at the end has to clear the error of the
    // unreadable image.
    for (const Case &c : cases) {
        next = c.outcome;
        QCoro::waitFor(flow.avatar());
        EXPECT_EQ(flow.error(), c.error);
        EXPECT_EQ(flow.value().avatar, c.avatar);
    }
    // Only "Начать" saves it.
    EXPECT_FALSE(Workspace::initial().avatar);
}

} // namespace
} // namespace corvel
