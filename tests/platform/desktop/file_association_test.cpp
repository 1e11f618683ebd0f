/*
 * Checks that registering the model file type writes a MIME package, a desktop entry and an
 * association list, and then calls for the programs that refresh the databases. The folders handed
 * to the class all lie under a temporary root, and programs go to a lambda that only records their
 * names, so nothing is really run. The pieces are written in a fixed order, and a step that fails
 * stops those after it.
 */
#include "platform/desktop/file_association.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// contains check.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// QFile does not create parent folders, so they are made first. The ASSERT requires a void
// function and leaves only this helper, not the test that called it.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

class FileAssociationTest : public ::testing::Test
{
protected:
    // The order of the members matters: folders reads the root's path, and association is built
    // from folders. The root is destroyed last and takes the whole tree with it.
    QTemporaryDir root;
    XdgFolders folders{root.path() + QStringLiteral("/data"),
                       root.path() + QStringLiteral("/config"),
                       {root.path() + QStringLiteral("/etc")},
                       {root.path() + QStringLiteral("/usr")}};
    // Program names in the order they were asked for; the arguments are dropped.
    QStringList notices;
    FileAssociation association{
        folders, [this](const QString &program, const QStringList &) { notices << program; }};
    QString mimeapps() const { return readText(folders.configHome + "/mimeapps.list"); }
};

TEST(DesktopExecLine, QuotesByTheDesktopEntryRules)
{
    struct Case
    {
        QString program;
        QString expected;
    } const cases[] = {
        {"/opt/corvel/corvel", R"("/opt/corvel/corvel" %f)"},
        {"/opt/my apps/corvel", R"("/opt/my apps/corvel" %f)"},
        {R"(/o/a"b$c`d\e)", R"("/o/a\\"b\\$c\\`d\\\\e" %f)"},
        {"/o/100%/corvel", R"("/o/100%%/corvel" %f)"},
    };
    // Escaping happens twice. Inside the quotes a backslash goes before a quote, dollar, backtick
    // or backslash, and then every backslash is doubled for the string value. One quote thus
    // becomes two backslashes and a quote, and one backslash becomes four. A percent sign is
    // doubled because a single one starts a field code such as %f.
    for (const Case &c : cases)
        EXPECT_EQ(desktopExecLine(c.program), c.expected) << c.program.toStdString();
}

TEST_F(FileAssociationTest, WritesEveryPieceAndBecomesTheDefault)
{
    association.registerModelFileType(QStringLiteral("/opt/corvel/corvel"));

    const QString mime = readText(folders.dataHome + "/mime/packages/pellund-corvel.xml");
    EXPECT_TRUE(mime.contains(R"(<glob pattern="*.corvel"/>)"));
    EXPECT_TRUE(mime.contains(R"(value="COTAMSO1")"));
    const QString entry = readText(folders.dataHome + "/applications/" + kModelDesktopId);
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/corvel/corvel\" %f\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=%1;").arg(kModelMimeType)));
    EXPECT_TRUE(mimeapps().contains(
        QStringLiteral("[Added Associations]\n%1=%2;").arg(kModelMimeType, kModelDesktopId)));
    // The temporary folders hold no earlier default, so the registration may claim it.
    EXPECT_EQ(association.currentDefault(), QLatin1String(kModelDesktopId));
    EXPECT_EQ(notices, (QStringList{"update-mime-database", "update-desktop-database"}));
}

TEST_F(FileAssociationTest, LeavesAnotherProgramsDefaultAndOtherLinesAlone)
{
    // The other program's default sits in a system data folder, not in the user's own list, so the
    // lookup has to search beyond configHome.
    writeText(folders.dataDirs.first() + "/applications/mimeapps.list",
              QStringLiteral("[Default Applications]\n%1=other.desktop;\n").arg(kModelMimeType));
    writeText(folders.configHome + "/mimeapps.list",
              QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n"));

    association.registerModelFileType(QStringLiteral("/opt/corvel/corvel"));

    EXPECT_EQ(association.currentDefault(), QStringLiteral("other.desktop"));
    const QString list = mimeapps();
    EXPECT_TRUE(list.contains(QStringLiteral("text/plain=editor.desktop;")));
    EXPECT_TRUE(list.contains(QStringLiteral("%1=%2;").arg(kModelMimeType, kModelDesktopId)));
    // The two checks above show that the list was really read, so the missing section is not just
    // an empty file.
    EXPECT_FALSE(list.contains(QStringLiteral("[Default Applications]")));
}

TEST_F(FileAssociationTest, AFailedStepSkipsTheRestAndTheNotice)
{
    // A file where the applications folder should be makes the desktop entry fail.
    writeText(folders.dataHome + "/applications", QStringLiteral("not a folder"));
    association.registerModelFileType(QStringLiteral("/opt/corvel/corvel"));

    // The MIME package comes before the desktop entry, and what was already written stays in place
    // after the failure.
    EXPECT_TRUE(QFile::exists(folders.dataHome + "/mime/packages/pellund-corvel.xml"));
    EXPECT_FALSE(QFile::exists(folders.configHome + "/mimeapps.list"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(FileAssociationTest, RegistersNothingForAPathADesktopEntryCannotHold)
{
    // A newline would end the Exec line early, and an empty path names no program.
    association.registerModelFileType(QStringLiteral("/opt/a\nb/corvel"));
    association.registerModelFileType(QString());
    // Not even the data folder exists, so the path is checked before anything is written.
    EXPECT_FALSE(QDir(root.path() + "/data").exists());
    EXPECT_TRUE(notices.isEmpty());
}

} // namespace
} // namespace corvel::desktop
