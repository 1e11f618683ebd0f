/*
 * Checks how language packs are merged into one list, how that list and a search text become rows,
 * and how the dialog reacts to clicks and typing. collectLanguagePacks() builds the offered packs,
 * and languagePickerRows() adds the downloadable languages and applies a query prepared by
 * languageQuery(). Both are tested as plain functions, while the LanguagePicker tests send mouse
 * and key events to a shown dialog. ManualDownloads takes the place of the real download, so the
 * test itself decides when one fails or succeeds.
 */
#include "app/pages/language_picker.h"

#include "app/pages/setting_rows.h"
#include "app/ui/elided_text.h"
#include "base/errors.h"

#include <QFutureInterface>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

LanguagePack packOf(const QString &code, const QString &name)
{
    return LanguagePack{code, name, {}, false};
}

// Three packs in an order that is not alphabetical by code, so a test can tell kept order from
// sorted order.
const QList<LanguagePack> kLanguages = {LanguagePack::russian(),
                                        packOf(QStringLiteral("en"), QStringLiteral("English")),
                                        packOf(QStringLiteral("ar"), QStringLiteral("العربية"))};

QStringList codesOf(const QList<LanguagePickerRow> &rows)
{
    QStringList codes;
    for (const LanguagePickerRow &row : rows)
        codes << row.code;
    return codes;
}

TEST(CollectLanguagePacks, SystemFirstThenByCodeWithLaterPacksReplacingInPlace)
{
    const LanguagePack ukrainian = packOf(QStringLiteral("uk"), QStringLiteral("Українська"));
    const LanguagePack newerEnglish = packOf(QStringLiteral("en"), QStringLiteral("English 2"));
    // Ukrainian is passed both in the second list and as the third argument, yet must appear once.
    // The second "en" must not add an entry either.
    const QList<LanguagePack> collected =
        collectLanguagePacks(kLanguages, {ukrainian, newerEnglish}, ukrainian);
    QStringList codes;
    for (const LanguagePack &p : collected)
        codes << p.code;
    // Codes keep the order of their first appearance behind "system": "uk" is new and goes last,
    // while "en" stays at index 2.
    EXPECT_EQ(codes, (QStringList{"system", "ru", "en", "ar", "uk"}));
    EXPECT_EQ(collected[2].name, QStringLiteral("English 2"));
}

TEST(LanguagePickerRows, SearchByNameCodeAndAlias)
{
    const QList<LanguagePack> offered =
        collectLanguagePacks(kLanguages, {}, LanguagePack::system());
    struct Case
    {
        QString typed;
        QStringList codes;
    } const cases[] = {
        {QStringLiteral("  УКР "), {"uk"}},    // the alias, trimmed and lower-cased
        {QStringLiteral("uk"), {"uk"}},        // the code
        {QStringLiteral("polish"), {"pl"}},    // the English alias
        {QStringLiteral("english"), {"en"}},   // a pack's own name
        {QStringLiteral("как в"), {"system"}}, // the system pack's name
        {QStringLiteral("zzz"), {}},           // nothing
    };
    for (const Case &c : cases) {
        // The whole list of codes is compared, so a query that also lets a second row through
        // fails, not just one that misses its row.
        EXPECT_EQ(codesOf(languagePickerRows(offered, QStringLiteral("system"),
                                             languageQuery(c.typed), std::nullopt, std::nullopt)),
                  c.codes)
            << c.typed.toStdString();
    }
    // Without a query: every pack, then the twelve downloadable languages in table order.
    const QList<LanguagePickerRow> all = languagePickerRows(
        offered, QStringLiteral("en"), QString(), QStringLiteral("it"), QStringLiteral("uk"));
    // Four packs are offered: system, ru, en and ar. Downloadable rows therefore start at index 4,
    // which the indexes below rely on.
    ASSERT_EQ(all.size(), 4 + 12);
    EXPECT_EQ(all[0].icon, QStringLiteral("devices"));
    EXPECT_TRUE(all[2].current);
    EXPECT_EQ(all[4].code, QStringLiteral("uk"));
    // "uk" was passed as the failed code and "it" as the one being downloaded. Failure replaces
    // the subtitle, whereas a running download sets the flag and leaves the subtitle as it was.
    EXPECT_EQ(all[4].subtitle, QStringLiteral("Не удалось скачать. Нажмите, чтобы повторить."));
    EXPECT_EQ(all[5].code, QStringLiteral("it"));
    EXPECT_TRUE(all[5].downloading);
    EXPECT_EQ(all[5].subtitle, QStringLiteral("Доступен для скачивания"));
    // A language that is installed is listed among the packs and no longer as downloadable.
    const QList<LanguagePack> withUk = collectLanguagePacks(
        kLanguages, {packOf(QStringLiteral("uk"), QStringLiteral("Українська"))},
        LanguagePack::system());
    const QList<LanguagePickerRow> found = languagePickerRows(
        withUk, QStringLiteral("system"), QStringLiteral("uk"), std::nullopt, std::nullopt);
    // Listing Ukrainian both as a pack and as a download would give two rows here.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].kind, LanguagePickerRow::Kind::pack);
}

// A download the test ends by hand.
struct ManualDownloads
{
    // Grows together with pending, one entry per call, so asked[i] is the code whose download
    // pending[i] ends.
    QList<QString> asked;
    QList<QFutureInterface<LanguagePack>> pending;
    LanguageDownload function()
    {
        // The returned function captures this, so the object has to outlive any picker that may
        // still call it.
        return [this](const QString &code) {
            asked << code;
            QFutureInterface<LanguagePack> promise;
            promise.reportStarted();
            // Copies of a QFutureInterface share one state. Finishing the copy kept here therefore
            // finishes the future that was handed to the picker.
            pending << promise;
            return promise.future();
        };
    }
};

// Gives the index of the first row with this code, or -1. Tests use it for rowWidgets() as well,
// which relies on both lists having the same order. It has to be asked again after a change,
// because rows can move.
int rowOf(const LanguagePicker &picker, const QString &code)
{
    for (int i = 0; i < picker.rows().size(); ++i) {
        if (picker.rows()[i].code == code)
            return i;
    }
    return -1;
}

TEST(LanguagePickerDialog, OneDownloadAtATimeAFailureOffersARetryASuccessCloses)
{
    // Declared before the picker, so it is destroyed after it and the captured pointer stays valid
    // for the picker's whole life.
    ManualDownloads downloads;
    const QList<LanguagePack> offered =
        collectLanguagePacks(kLanguages, {}, LanguagePack::system());
    LanguagePicker picker(offered, QStringLiteral("system"), downloads.function());
    picker.show();
    QSignalSpy finished(&picker, &PopupContent::finished);

    QTest::mouseClick(picker.rowWidgets()[rowOf(picker, QStringLiteral("it"))], Qt::LeftButton);
    ASSERT_EQ(downloads.asked, (QList<QString>{"it"}));
    EXPECT_EQ(picker.downloading(), QStringLiteral("it"));
    EXPECT_TRUE(picker.rows()[rowOf(picker, QStringLiteral("it"))].downloading);
    // While it runs every row is blocked: another download and a pack are both ignored.
    QTest::mouseClick(picker.rowWidgets()[rowOf(picker, QStringLiteral("pl"))], Qt::LeftButton);
    QTest::mouseClick(picker.rowWidgets()[rowOf(picker, QStringLiteral("en"))], Qt::LeftButton);
    EXPECT_EQ(downloads.asked.size(), 1);
    EXPECT_EQ(finished.count(), 0);

    downloads.pending[0].reportException(std::make_exception_ptr(NetworkError("refused")));
    downloads.pending[0].reportFinished();
    // Runs the event loop until the picker has taken note of the failure, since the end of a
    // future may reach it through queued events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.downloading(); }, 30000));
    EXPECT_EQ(picker.failed(), QStringLiteral("it"));
    EXPECT_EQ(picker.rows()[rowOf(picker, QStringLiteral("it"))].subtitle,
              QStringLiteral("Не удалось скачать. Нажмите, чтобы повторить."));
    EXPECT_EQ(finished.count(), 0);

    // The retry succeeds and the dialog closes with the new pack.
    QTest::mouseClick(picker.rowWidgets()[rowOf(picker, QStringLiteral("it"))], Qt::LeftButton);
    // Stops the test before pending[1] is read if the click did not start a second download.
    ASSERT_EQ(downloads.asked.size(), 2);
    EXPECT_FALSE(picker.failed());
    const LanguagePack italian = packOf(QStringLiteral("it"), QStringLiteral("Italiano"));
    downloads.pending[1].reportResult(italian);
    downloads.pending[1].reportFinished();
    // The count is looked at first because wait() reacts to signals emitted after it starts. If
    // the dialog had already closed, waiting alone would run into the timeout.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    ASSERT_TRUE(picker.chosen());
    EXPECT_EQ(picker.chosen()->code, QStringLiteral("it"));
}

TEST(LanguagePickerDialog, TypingFiltersAndANoMatchSaysSo)
{
    // The empty download function is enough here, as the test clicks a pack row and never a
    // downloadable one.
    LanguagePicker picker(collectLanguagePacks(kLanguages, {}, LanguagePack::system()),
                          QStringLiteral("system"), {});
    picker.show();
    // Cyrillic text goes in through insert(), because keyClicks() sends Latin-1 characters. The
    // "qq" typed later is added behind it, giving "укрqq", which matches nothing.
    picker.searchField()->insert(QStringLiteral("укр"));
    ASSERT_EQ(picker.rows().size(), 1);
    EXPECT_EQ(picker.rows()[0].code, QStringLiteral("uk"));
    EXPECT_FALSE(picker.emptyNotice()->isVisible());
    QTest::keyClicks(picker.searchField(), QStringLiteral("qq"));
    EXPECT_TRUE(picker.rows().isEmpty());
    EXPECT_TRUE(picker.emptyNotice()->isVisible());
    EXPECT_EQ(picker.emptyNotice()->text(), QStringLiteral("Язык не найден"));

    // A pack row closes the dialog with that pack.
    picker.searchField()->setText(QStringLiteral("english"));
    // One row is left after the search, so index 0 is English. No waiting follows the click: a
    // pack that is already there closes the dialog at once.
    QSignalSpy finished(&picker, &PopupContent::finished);
    QTest::mouseClick(picker.rowWidgets()[0], Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(picker.chosen()->code, QStringLiteral("en"));
}

} // namespace
} // namespace corvel
