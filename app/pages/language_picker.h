#pragma once

// The interface-language dialog: the packs the application has, then the languages that can
// be downloaded, searched by name, code and alias. A download runs one at a time and blocks
// every row until it ends; the dialog closes with the chosen or the downloaded pack.

#include "app/core/language_pack.h"
#include "app/ui/popup.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace corvel {

class ElidedText;
class SettingRow;

// The packs offered, collected by code in this order: the "system" pack, the application's
// packs, the installed ones, the current one. A later pack with a code already present takes
// that entry's place.
QList<LanguagePack> collectLanguagePacks(const QList<LanguagePack> &languages,
                                         const QList<LanguagePack> &installed,
                                         const LanguagePack &current);

// The search text as the picker compares it: trimmed and lower-cased.
QString languageQuery(const QString &typed);

struct LanguagePickerRow
{
    enum class Kind
    {
        pack,        // an offered pack; a tap closes the dialog with it
        downloadable // a downloadable language; a tap downloads it
    };
    Kind kind = Kind::pack;
    QString code;
    QString title;    // pack rows: the translated name; download rows: the native name
    QString subtitle; // a Russian source text, or empty
    QString icon;
    bool current = false;     // pack rows: the current language (check mark, highlight)
    bool downloading = false; // download rows: a progress indicator instead of the icon

    bool operator==(const LanguagePickerRow &) const = default;
};

// The rows for a query (already trimmed and lower-cased): the matching offered packs, then the
// matching downloadable languages that are not offered. Empty when nothing matches.
QList<LanguagePickerRow> languagePickerRows(const QList<LanguagePack> &offered,
                                            const QString &currentCode, const QString &query,
                                            const std::optional<QString> &downloading,
                                            const std::optional<QString> &failed);

using LanguageDownload = std::function<QFuture<LanguagePack>(const QString &code)>;

class LanguagePicker : public PopupContent
{
    Q_OBJECT
public:
    LanguagePicker(QList<LanguagePack> offered, QString currentCode, LanguageDownload download,
                   QWidget *parent = nullptr);

    // The pack the dialog closed with.
    const std::optional<LanguagePack> &chosen() const { return m_chosen; }
    const std::optional<QString> &downloading() const { return m_downloading; }
    const std::optional<QString> &failed() const { return m_failed; }
    QLineEdit *searchField() const { return m_search; }
    // The rows shown, in order, and their widgets.
    const QList<LanguagePickerRow> &rows() const { return m_rows; }
    const QList<SettingRow *> &rowWidgets() const { return m_rowWidgets; }
    ElidedText *emptyNotice() const { return m_empty; }

    // A tap on the row at `index` of rows().
    void activate(int index);

    QSize sizeHint() const override;

signals:
    void rowsChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QCoro::Task<> download(QString code);

    QList<LanguagePack> m_offered;
    QString m_currentCode;
    LanguageDownload m_download;
    QString m_query;
    std::optional<QString> m_downloading;
    std::optional<QString> m_failed;
    std::optional<LanguagePack> m_chosen;
    QList<LanguagePickerRow> m_rows;
    QList<SettingRow *> m_rowWidgets;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_list = nullptr;
    ElidedText *m_heading = nullptr;
    ElidedText *m_empty = nullptr;
};

// Opens the dialog over `anchor`'s window (at most 520 x 610) and gives the pack it closed
// with, or none.
QCoro::Task<std::optional<LanguagePack>> pickLanguage(QWidget *anchor, QList<LanguagePack> offered,
                                                      QString currentCode,
                                                      LanguageDownload download);

} // namespace corvel
