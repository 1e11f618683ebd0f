/*
 * Registers model files with the desktop by writing three files below the user's data and config
 * folders and then running two database tools. The paths hang off the folders handed to the
 * constructor, so a caller can point the whole registration at other directories. The type is
 * written first, then the entry that opens it, then the link between the two, and the current
 * default is looked up before that role is claimed. The shared mimeapps.list is edited as text,
 * line by line.
 */
#include "platform/desktop/file_association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvel::desktop {

namespace {

// A variable set to an empty string counts as unset and gets the fallback.
QString envOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
// part-way leaves the earlier file as it was. Missing parent folders are created first, because
// QSaveFile does not create them.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Reads the value of `key` in `[group]` of a mimeapps.list; the first desktop id of it.
QString readListEntry(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Changed only by header lines, so a key of the same name in another group is not taken.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            // "k=a.desktop;b.desktop;" gives "a.desktop". The first matching key ends the search,
            // even when its list is empty.
            const QStringList ids = line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
            return ids.isEmpty() ? QString() : ids.first().trimmed();
        }
    }
    return {};
}

// `text` with `id` added to `key` of `[group]`, keeping every other line as it was.
QByteArray withListEntry(const QByteArray &text, const QString &group, const QString &key,
                         const QString &id)
{
    // Text that ends in a newline splits into one extra empty part. Dropping it keeps the newline
    // added on return from growing the file by a blank line at each call, and turns empty text
    // into no lines at all.
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = u'[' + group + u']';
    qsizetype groupAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line == header) {
            groupAt = i;
            continue;
        }
        if (groupAt < 0)
            continue;
        // The next header ends the group without the key having been found; groupAt still marks
        // where the new entry goes.
        if (line.startsWith(u'['))
            break;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            // A new id goes to the front, because readListEntry takes the first one: adding
            // "b.desktop" to "k=a.desktop;" gives "k=b.desktop;a.desktop;". An id already listed
            // keeps its place.
            QStringList ids = line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
            if (!ids.contains(id))
                ids.prepend(id);
            lines[i] = key + u'=' + ids.join(u';') + u';';
            return (lines.join(u'\n') + u'\n').toUtf8();
        }
    }
    const QString entry = key + u'=' + id + u';';
    // Without the group, a new one is appended at the end, set off by a blank line unless the file
    // was empty.
    if (groupAt < 0) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(header);
        lines.append(entry);
    } else {
        // The line right below the header is certain to lie inside the group, whatever follows.
        lines.insert(groupAt + 1, entry);
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

} // namespace

XdgFolders XdgFolders::fromEnvironment()
{
    const QString home = QDir::homePath();
    XdgFolders folders;
    folders.dataHome = envOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.configHome = envOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    // Both search lists keep their order, which currentDefault relies on as the order of
    // preference.
    folders.configDirs =
        envOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':', Qt::SkipEmptyParts);
    folders.dataDirs = envOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                           .split(u':', Qt::SkipEmptyParts);
    return folders;
}

QString desktopExecLine(const QString &program)
{
    // Inside a quoted argument, the four characters that the shell-like parser treats as
    // special are escaped; "%" is doubled so it is not taken for a field code.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // The value itself is a desktop-entry string, in which a backslash is written twice.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // "/opt/a$b" becomes "/opt/a\$b" in the loop and "/opt/a\\$b" after the doubling. The doubling
    // has to come second so that it also covers the backslashes the loop added, and the outer
    // quotes come last so that they stay unescaped.
    return u'"' + quoted + QStringLiteral("\" %f");
}

FileAssociation::FileAssociation(XdgFolders folders, NoticeRunner notice)
    : m_folders(std::move(folders)), m_notice(std::move(notice))
{
    // Without a runner from the caller, each tool is run and waited for. One that is not installed
    // is skipped, and m_notice can be called without a check from here on.
    if (!m_notice) {
        m_notice = [](const QString &program, const QStringList &args) {
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty())
                QProcess::execute(found, args);
        };
    }
}

bool FileAssociation::writeMimePackage() const
{
    // A file is recognised by its first eight bytes or by its name ending. The type name is
    // spelled out here and must stay equal to kModelMimeType, which the desktop entry and
    // mimeapps.list use.
    const QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-pellund-corvel-model\">\n"
        "    <comment>Corvel model</comment>\n"
        "    <magic priority=\"50\"><match type=\"string\" offset=\"0\" value=\"COTAMSO1\"/>"
        "</magic>\n"
        "    <glob pattern=\"*.corvel\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    return writeWhole(m_folders.dataHome + QStringLiteral("/mime/packages/pellund-corvel.xml"),
                      xml);
}

bool FileAssociation::writeDesktopEntry(const QString &programPath) const
{
    // The two-argument arg() fills both places in one pass, so a "%2" that is part of the path
    // stays as it is; two chained calls would replace it. NoDisplay keeps the entry out of menus
    // while it can still open files.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Corvel\n"
                                         "Comment=Corvel model\n"
                                         "Exec=%1\n"
                                         "MimeType=%2;\n"
                                         "NoDisplay=true\n")
                              .arg(desktopExecLine(programPath), QLatin1String(kModelMimeType));
    // The file name has to be kModelDesktopId, since mimeapps.list refers to the entry by that id.
    return writeWhole(m_folders.dataHome + QStringLiteral("/applications/") +
                          QLatin1String(kModelDesktopId),
                      entry.toUtf8());
}

bool FileAssociation::addAssociation(const QString &group) const
{
    const QString path = m_folders.configHome + QStringLiteral("/mimeapps.list");
    QByteArray text;
    QFile existing(path);
    // A list that does not exist yet starts as empty text. One that exists but cannot be opened
    // ends the call, so it is not replaced by a list holding this entry alone.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        text = existing.read(1024 * 1024);
    }
    return writeWhole(path, withListEntry(text, group, QLatin1String(kModelMimeType),
                                          QLatin1String(kModelDesktopId)));
}

QString FileAssociation::currentDefault() const
{
    // The lookup order of the freedesktop association rules: user config, system config,
    // user data, system data.
    QStringList lists{m_folders.configHome + QStringLiteral("/mimeapps.list")};
    for (const QString &dir : m_folders.configDirs)
        lists << dir + QStringLiteral("/mimeapps.list");
    lists << m_folders.dataHome + QStringLiteral("/applications/mimeapps.list");
    for (const QString &dir : m_folders.dataDirs)
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    // The first list that names a default wins; a missing or unreadable one yields an empty id and
    // the search moves on.
    for (const QString &list : lists) {
        const QString id = readListEntry(list, QStringLiteral("Default Applications"),
                                         QLatin1String(kModelMimeType));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

void FileAssociation::registerModelFileType(const QString &programPath) const
{
    // A path that a desktop entry cannot carry is not registered at all.
    if (programPath.isEmpty() || programPath.contains(u'\n') || programPath.contains(u'\r'))
        return;
    // Stopping at the first failure keeps mimeapps.list from naming a desktop entry that was not
    // written.
    if (!writeMimePackage() || !writeDesktopEntry(programPath) ||
        !addAssociation(QStringLiteral("Added Associations")))
        return;
    // The association just added sits in another group and does not count as a default here. A
    // default already set, this program's own included, is left alone.
    if (currentDefault().isEmpty())
        addAssociation(QStringLiteral("Default Applications"));
    // The tools build their caches from the files written above, so they run last.
    m_notice(QStringLiteral("update-mime-database"),
             {m_folders.dataHome + QStringLiteral("/mime")});
    m_notice(QStringLiteral("update-desktop-database"),
             {m_folders.dataHome + QStringLiteral("/applications")});
}

} // namespace corvel::desktop
