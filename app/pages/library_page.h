#pragma once

// The library as the files page (a list of every file with a kind filter) or as the images
// page (a gallery of the pictures), with a search by name, import and delete. The page keeps
// only its filter and search; every action is the shell's.

#include "app/core/workspace.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvel {

class BackRegion;
class ChoiceChip;
class ElidedText;
class EmptyState;
class FileImageView;
class HoverPreview;
class IconButton;
class LibraryGallery;
class ListCard;
class PageFrame;

enum class FileFilter
{
    all,
    documents,
    images
};

inline constexpr FileFilter kFileFilters[] = {FileFilter::all, FileFilter::documents,
                                              FileFilter::images};

// The chip's label, a Russian source text.
QString fileFilterLabel(FileFilter filter);

// Whether a file is listed: its lower-cased name contains `query` (already trimmed and
// lower-cased); the images page shows only pictures whatever the filter; on the files page
// the filter picks every file, the non-pictures or the pictures.
bool isLibraryFileVisible(const LibraryFile &file, bool images, FileFilter filter,
                          const QString &query);

// The detail line: the kind in capitals, the date added as a short numeric date of `locale`
// in local time, and the size when asked for, joined with " · "; the size alone when neither
// kind nor date is known.
QString libraryFileDetail(const LibraryFile &file, bool withSize, const QLocale &locale);

struct LibraryEntry
{
    LibraryFile file;
    QString image;         // the file holding its bytes, for pictures; empty when unknown
    QString detail;        // the detail line with the size (the files list)
    QString galleryDetail; // the detail line without the size (the gallery)

    bool operator==(const LibraryEntry &) const = default;
};

struct LibraryPageProps
{
    struct Data
    {
        bool images = false; // the images page, else the files page
        QList<LibraryEntry> files;
        bool animate = true; // hover magnification animates

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onImport; // empty while the shell is busy
        std::function<void(const LibraryFile &)> onPreview;
        std::function<void(const LibraryFile &)> onDelete;
        std::function<void()> onBack;
    };
    Data data;
    Actions actions;
};

// The gallery's columns for a width: as many as tiles of at most 260 px with 12 px between
// them need.
int galleryColumns(double width);

class LibraryPage : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryPage(QWidget *parent = nullptr);
    ~LibraryPage() override;

    void setProps(LibraryPageProps props);
    const LibraryPageProps &props() const { return m_props; }

    FileFilter filter() const { return m_filter; }
    bool searching() const { return m_searching; }
    const QString &query() const { return m_query; }

    void setFilter(FileFilter filter);
    // The search button: opens or closes the search, emptying the query either way.
    void toggleSearch();
    // The page's back: closes an open search, else the shell's back.
    void back();

    // The files shown, in order.
    QList<LibraryFile> visibleFiles() const;

    PageFrame *frame() const { return m_frame; }
    BackRegion *backRegion() const { return m_backRegion; }
    IconButton *searchButton() const { return m_searchButton; }
    IconButton *importButton() const { return m_importButton; }
    QLineEdit *searchField() const { return m_searchField; }
    ElidedText *note() const { return m_note; }
    QList<ChoiceChip *> chips() const { return m_chips; }
    EmptyState *emptyState() const { return m_empty; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The shown cards of the files list, or the shown tiles of the gallery, in order.
    QList<ListCard *> fileCards() const;
    QList<QWidget *> galleryTiles() const;
    // The menu of a file's card, made when its menu button is pressed.
    QMenu *openFileMenu(const QString &id);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Row
    {
        QPointer<HoverPreview> preview;
        QPointer<QWidget> view; // the card or the tile
    };

    void rebuild();
    void refreshHeader();
    void refreshRows(const QList<const LibraryEntry *> &shown);
    Row makeRow(const LibraryEntry &entry);
    void updateRow(Row &row, const LibraryEntry &entry);
    const LibraryEntry *entryById(const QString &id) const;
    void retranslate();
    void applyMetrics();

    LibraryPageProps m_props;
    bool m_initialised = false;
    FileFilter m_filter = FileFilter::all;
    bool m_searching = false;
    QString m_query;

    BackRegion *m_backRegion = nullptr;
    PageFrame *m_frame = nullptr;
    IconButton *m_searchButton = nullptr;
    IconButton *m_importButton = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QLineEdit *m_searchField = nullptr;
    ElidedText *m_note = nullptr;
    QWidget *m_chipRow = nullptr;
    QList<ChoiceChip *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    LibraryGallery *m_gallery = nullptr;
    EmptyState *m_empty = nullptr;
    bool m_galleryMode = false;
    QHash<QString, Row> m_rows;
    QList<QString> m_order; // ids of the rows shown, in order
};

} // namespace corvel
