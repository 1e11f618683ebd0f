#pragma once

// The desktop's open, save and folder dialogs, asked asynchronously so the window keeps
// painting while one is open.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace corvel::desktop {

// A group of file types an open dialog offers, shown by its label; extensions without the dot.
struct FileTypeGroup
{
    QString label;
    QStringList mimeTypes;
    QStringList extensions;
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // The chosen files; empty when cancelled. With type groups, only files of those types are
    // offered.
    virtual QCoro::Task<QStringList> pickFiles(QWidget *parent, QString title, bool multiple,
                                               QList<FileTypeGroup> accept = {}) = 0;
    // The file to write, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *parent, QString title,
                                                             QString suggestedName) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent, QString title) = 0;
};

// Over QFileDialog, opened window-modally with open() and awaited.
class QtFileDialogs : public FileDialogs
{
public:
    QCoro::Task<QStringList> pickFiles(QWidget *parent, QString title, bool multiple,
                                       QList<FileTypeGroup> accept = {}) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *parent, QString title,
                                                     QString suggestedName) override;
    QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent, QString title) override;
};

} // namespace corvel::desktop
