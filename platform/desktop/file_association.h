#pragma once

// The per-user association of model files (".corvel") with this program, in the freedesktop
// form: a shared-mime package, a desktop entry and the user's mimeapps.list.

#include <QString>
#include <QStringList>

#include <functional>

namespace corvel::desktop {

inline constexpr char kModelMimeType[] = "application/x-pellund-corvel-model";
inline constexpr char kModelDesktopId[] = "pellund-corvel-model.desktop";

struct XdgFolders
{
    QString dataHome;       // $XDG_DATA_HOME, ~/.local/share by default
    QString configHome;     // $XDG_CONFIG_HOME, ~/.config by default
    QStringList configDirs; // $XDG_CONFIG_DIRS
    QStringList dataDirs;   // $XDG_DATA_DIRS

    static XdgFolders fromEnvironment();
};

// The Exec value of a desktop entry that opens one file with `program`: the path quoted by
// the Desktop Entry rules, then the file field code.
QString desktopExecLine(const QString &program);

class FileAssociation
{
public:
    // Runs a desktop-database tool; its result does not matter.
    using NoticeRunner = std::function<void(const QString &program, const QStringList &args)>;

    explicit FileAssociation(XdgFolders folders, NoticeRunner notice = {});

    // Writes the mime package, the desktop entry and the added association in that order,
    // each only when the one before succeeded; makes Corvel the default only when no other
    // program is; then tells the desktop databases. Reports nothing.
    void registerModelFileType(const QString &programPath) const;

    // The default application for model files in the merged view of every mimeapps.list.
    QString currentDefault() const;

private:
    bool writeMimePackage() const;
    bool writeDesktopEntry(const QString &programPath) const;
    bool addAssociation(const QString &group) const;

    XdgFolders m_folders;
    NoticeRunner m_notice;
};

} // namespace corvel::desktop
