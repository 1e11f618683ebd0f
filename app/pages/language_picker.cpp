/*
 * Shows the language dialog as a list derived from state: the offered packs, the query, the
 * running download and the last failure go through languagePickerRows, and rebuild turns the
 * result into widgets. Typing, a language change and the start or failure of a download each alter
 * that state and call rebuild. A tap goes to activate, which either closes with an offered pack or
 * starts download. In both cases m_chosen is set before finish, because pickLanguage reads it when
 * the finished signal arrives.
 */
#include "app/pages/language_picker.h"

#include "app/core/translation.h"
#include "app/pages/setting_rows.h"
#include "app/ui/icon_button.h"
#include "app/ui/ltext.h"
#include "app/ui/ui_scale.h"
#include "base/errors.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr double kPickerWidth = 520;
constexpr double kPickerHeight = 610;

const QString kSystemCode = QStringLiteral("system");

} // namespace

QList<LanguagePack> collectLanguagePacks(const QList<LanguagePack> &languages,
                                         const QList<LanguagePack> &installed,
                                         const LanguagePack &current)
{
    QList<LanguagePack> collected;
    const auto add = [&collected](const LanguagePack &pack) {
        for (LanguagePack &present : collected) {
            if (present.code == pack.code) {
                // Replacing in place keeps the position of the first entry with that code. With
                // languages ru and en, an installed en and a current ru, the result is system, ru,
                // en, where ru is the current pack and en the installed one.
                present = pack;
                return;
            }
        }
        collected << pack;
    };
    add(LanguagePack::system());
    for (const LanguagePack &pack : languages)
        add(pack);
    for (const LanguagePack &pack : installed)
        add(pack);
    add(current);
    return collected;
}

QString languageQuery(const QString &typed)
{
    return typed.trimmed().toLower();
}

QList<LanguagePickerRow> languagePickerRows(const QList<LanguagePack> &offered,
                                            const QString &currentCode, const QString &query,
                                            const std::optional<QString> &downloading,
                                            const std::optional<QString> &failed)
{
    QList<LanguagePickerRow> rows;
    QSet<QString> codes;
    for (const LanguagePack &pack : offered) {
        // Recorded before the query is tested, so an offered pack that the search hides does not
        // come back below as a downloadable language.
        codes.insert(pack.code);
        const QString translated = TranslationContext::tr(pack.name);
        // The query is expected in lower case, so the searched text is lowered too. An empty query
        // is contained in any text and therefore keeps every pack.
        const QString haystack = (pack.name + u' ' + pack.code + u' ' + translated).toLower();
        if (!haystack.contains(query))
            continue;
        LanguagePickerRow row;
        row.kind = LanguagePickerRow::Kind::pack;
        row.code = pack.code;
        row.title = translated;
        row.icon =
            pack.code == kSystemCode ? QStringLiteral("devices") : QStringLiteral("language");
        row.current = pack.code == currentCode;
        rows << row;
    }
    for (const DownloadableLanguage &entry : downloadableLanguages()) {
        if (codes.contains(entry.code))
            continue;
        const QString haystack = (entry.name + u' ' + entry.code + u' ' + entry.alias).toLower();
        if (!haystack.contains(query))
            continue;
        LanguagePickerRow row;
        row.kind = LanguagePickerRow::Kind::downloadable;
        row.code = entry.code;
        row.title = entry.name;
        // An empty optional equals no code, so without a failure each row gets the ordinary
        // subtitle.
        row.subtitle = failed == entry.code
                           ? QStringLiteral("Не удалось скачать. Нажмите, чтобы повторить.")
                           : QStringLiteral("Доступен для скачивания");
        row.icon = QStringLiteral("language");
        row.downloading = downloading == entry.code;
        rows << row;
    }
    return rows;
}

LanguagePicker::LanguagePicker(QList<LanguagePack> offered, QString currentCode,
                               LanguageDownload download, QWidget *parent)
    : PopupContent(parent), m_offered(std::move(offered)), m_currentCode(std::move(currentCode)),
      m_download(std::move(download))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(UiScale::px(8), UiScale::px(8), UiScale::px(8), 0);
    outer->setSpacing(UiScale::px(8));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(UiScale::px(12), 0, UiScale::px(12), 0);
    m_heading = styledText(QStringLiteral("Язык интерфейса"), TextStyle::titleLarge, this);
    header->addWidget(m_heading, 1);
    auto *close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 40, this);
    close->setToolTipSource(QStringLiteral("Закрыть"));
    // Finishing this way leaves m_chosen empty, so pickLanguage gives no pack.
    connect(close, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    header->addWidget(close);
    outer->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setClearButtonEnabled(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(UiScale::px(16), 0, UiScale::px(16), 0);
    searchRow->addWidget(m_search);
    outer->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = languageQuery(text);
        rebuild();
    });

    auto *body = new QWidget;
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 0, 0, UiScale::px(8));
    m_list->setSpacing(UiScale::px(2));
    m_empty = styledText(QStringLiteral("Язык не найден"), TextStyle::bodyLarge, body);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setInk(&color::ColorScheme::onSurfaceVariant);
    m_empty->setMinimumHeight(UiScale::px(72));
    // The notice and the stretch after it stay the last two items of the list; rebuild counts on
    // that when it inserts rows.
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    outer->addWidget(scrollingColumn(body, this), 1);

    // A null event means the first fill: it sets the placeholder but skips rebuild and the base
    // handler, which needs a real event.
    changeEvent(nullptr);
    rebuild();
}

void LanguagePicker::changeEvent(QEvent *event)
{
    if (!event || event->type() == QEvent::LanguageChange) {
        m_search->setPlaceholderText(TranslationContext::tr("Найти язык"));
        if (event)
            rebuild();
    }
    if (event)
        PopupContent::changeEvent(event);
}

QSize LanguagePicker::sizeHint() const
{
    return UiScale::size(kPickerWidth, kPickerHeight);
}

void LanguagePicker::rebuild()
{
    const QList<LanguagePickerRow> rows =
        languagePickerRows(m_offered, m_currentCode, m_query, m_downloading, m_failed);
    // Unchanged rows keep their widgets. The second test lets an empty result through, so the
    // first call with no rows still brings up the notice.
    if (rows == m_rows && !m_rowWidgets.isEmpty())
        return;
    m_rows = rows;
    // Rows are few (about twenty): made anew whenever what they show changes.
    for (SettingRow *old : m_rowWidgets)
        old->deleteLater();
    m_rowWidgets.clear();
    QWidget *body = m_empty->parentWidget();
    for (int i = 0; i < m_rows.size(); ++i) {
        const LanguagePickerRow &row = m_rows[i];
        auto *widget = new SettingRow(body);
        widget->setObjectName(QStringLiteral("language-") + row.code);
        widget->setIconName(row.icon);
        widget->setTitle(row.title);
        widget->setSubtitle(row.subtitle);
        widget->setHighlighted(row.current);
        if (row.kind == LanguagePickerRow::Kind::pack) {
            if (row.current) {
                auto *check = new PaintedIcon(QStringLiteral("check"), 22, widget);
                check->setInk(&color::ColorScheme::primary);
                widget->addTrailing(check);
            }
        } else if (row.downloading) {
            widget->addTrailing(new ProgressSpinner(20, widget));
        } else {
            widget->addTrailing(new PaintedIcon(QStringLiteral("download"), 22, widget));
        }
        // The index stays right because m_rows and the widgets are replaced together.
        connect(widget, &QAbstractButton::clicked, this, [this, i] { activate(i); });
        // Inserts just before the notice and the stretch: with 2 items in the layout the row goes
        // to index 0, with 3 to index 1. Old rows awaiting deletion still count, so the new ones
        // come after them and keep their own order.
        m_list->insertWidget(m_list->count() - 2, widget);
        m_rowWidgets << widget;
    }
    m_empty->setVisible(m_rows.isEmpty());
    emit rowsChanged();
}

void LanguagePicker::activate(int index)
{
    // One download at a time, and it blocks every row until it ends.
    if (m_downloading || index < 0 || index >= m_rows.size())
        return;
    // A copy, not a reference: download calls rebuild, which replaces m_rows while the row is
    // still in use here.
    const LanguagePickerRow row = m_rows[index];
    if (row.kind == LanguagePickerRow::Kind::downloadable) {
        download(row.code);
        return;
    }
    for (const LanguagePack &pack : m_offered) {
        if (pack.code == row.code) {
            // The pack travels in m_chosen; the number given to finish is not used by
            // pickLanguage, which ignores the signal's argument.
            m_chosen = pack;
            finish(0);
            return;
        }
    }
}

// Runs straight through to the co_await, so the spinner is shown and the other rows are blocked
// before activate returns. The code is taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<> LanguagePicker::download(QString code)
{
    // The dialog can be closed during the download. This pointer turns null when the picker is
    // destroyed, and it is checked after the wait before any member is touched.
    QPointer<LanguagePicker> self(this);
    m_downloading = code;
    m_failed.reset();
    rebuild();
    std::optional<LanguagePack> pack;
    try {
        // A missing download function takes the same path as a failed download: the exception is
        // swallowed, pack stays empty and the row offers a retry.
        if (!m_download)
            throw FormatError("Unknown language");
        pack = co_await m_download(code);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (pack) {
        // m_downloading stays set on success, so taps remain blocked while the dialog closes.
        m_chosen = *pack;
        finish(0);
        co_return;
    }
    // Clearing the code unblocks the rows, and the failed code gives its row the retry subtitle
    // until another download starts.
    m_downloading.reset();
    m_failed = code;
    rebuild();
}

QCoro::Task<std::optional<LanguagePack>> pickLanguage(QWidget *anchor, QList<LanguagePack> offered,
                                                      QString currentCode,
                                                      LanguageDownload download)
{
    auto *picker =
        new LanguagePicker(std::move(offered), std::move(currentCode), std::move(download));
    // The dialog deletes the picker when it closes; the result is taken before that.
    auto chosen = std::make_shared<std::optional<LanguagePack>>();
    // The result is shared between this coroutine and the connection, so it remains valid after
    // the picker and its connection are gone. It starts empty, which is also what a dialog closed
    // without a choice gives.
    QObject::connect(picker, &PopupContent::finished, picker,
                     [picker, chosen](std::optional<int>) { *chosen = picker->chosen(); });
    co_await presentDialog(anchor, picker, kPickerWidth);
    co_return *chosen;
}

} // namespace corvel
