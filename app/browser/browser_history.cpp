/*
 * Shows visits in a modal dialog and hands back either the one picked or a confirmed wish to clear
 * them. Typing and new data both end in sync, which filters the stored data, rebuilds the rows
 * when the result differs and switches between the list and the empty notice. Picking a row stores
 * its visit and closes the dialog; clearing waits for a second dialog and then calls the callback
 * given at construction. Rows map to visits by position, so the list and m_shown must change
 * together.
 */
#include "app/browser/browser_history.h"

#include "app/core/translation.h"
#include "app/core/web_address.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

// One row of the list: the label over the address's host, each on one line.
class HistoryRow : public QWidget
{
public:
    HistoryRow(const BrowserVisit &visit, QWidget *parent) : QWidget(parent)
    {
        // Clicks pass through to the list beneath, whose signals do the choosing.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(UiScale::px(16), UiScale::px(6), UiScale::px(16),
                                   UiScale::px(6));
        column->setSpacing(0);
        label = new ElidedText(this);
        label->setTextStyle(TextStyle::bodyLarge);
        label->setText(visit.label);
        host = new ElidedText(this);
        host->setTextStyle(TextStyle::bodySmall);
        host->setInk(&color::ColorScheme::onSurfaceVariant);
        // An address reads left to right in every language.
        host->setTextDirection(Qt::LeftToRight);
        const std::optional<WebAddress> address = WebAddress::parse(visit.address);
        // Text that does not parse as an address is shown whole, so the line still says something.
        host->setText(address ? address->host() : visit.address);
        column->addWidget(label);
        column->addWidget(host);
    }
    ElidedText *label;
    ElidedText *host;
};

} // namespace

QString historyFilter(const QString &typed)
{
    // "  GitHub " becomes "github". filterHistory lower-cases only the visits, so a filter has to
    // be lower-cased before it gets there.
    return typed.trimmed().toLower();
}

QList<BrowserVisit> filterHistory(const QList<BrowserVisit> &history, const QString &filter)
{
    QList<BrowserVisit> shown;
    // An empty filter is contained in every string and so keeps the whole history. Label and
    // address are searched as one text: "docs https" finds a visit labelled "Qt Docs" whose
    // address starts with "https".
    for (const BrowserVisit &visit : history)
        if ((visit.label + u' ' + visit.address).toLower().contains(filter))
            shown.append(visit);
    return shown;
}

BrowserHistory::BrowserHistory(BrowserData data, std::function<void()> onClear, QWidget *parent)
    : QDialog(parent), m_data(std::move(data)), m_onClear(std::move(onClear))
{
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    m_title = new ElidedText(this);
    m_title->setSourceText(QStringLiteral("История браузера"));
    m_title->setTextStyle(TextStyle::titleLarge);
    header->addWidget(m_title, 1);
    m_close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 40, this);
    m_close->setToolTipSource(QStringLiteral("Закрыть"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    m_filter = new QLineEdit(this);
    // The slot reaches sync, which uses the list, the stack and the clear button made further
    // down, so the field's text must not be set before they exist.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_filterText = historyFilter(typed);
        sync();
    });
    column->addWidget(m_filter);

    m_body = new QStackedWidget(this);
    m_list = new QListWidget(m_body);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    // Activation adds the keyboard: Enter on the current row chooses it as a click does.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    // The list has to be added first and the notice's holder second, because sync switches the
    // stack by index, 0 for the list and 1 for the notice.
    m_body->addWidget(m_list);
    m_empty = new ElidedText(m_body);
    m_empty->setSourceText(QStringLiteral("История пуста"));
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setInk(&color::ColorScheme::onSurfaceVariant);
    auto *emptyHolder = new QWidget(m_body);
    auto *emptyColumn = new QVBoxLayout(emptyHolder);
    emptyColumn->addStretch();
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch();
    m_body->addWidget(emptyHolder);
    column->addWidget(m_body, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    m_clear = new QPushButton(this);
    setStyleRole(m_clear, StyleRole::text);
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QPushButton::clicked, this, [this] { askToClear(); });
    footer->addWidget(m_clear);
    column->addLayout(footer);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserHistory::applyMetrics);
    // These calls come last because they need the finished widgets: applyMetrics uses the layout
    // and the filter field, and sync the list, the stack and the clear button.
    applyMetrics();
    retranslate();
    sync();
}

void BrowserHistory::applyMetrics()
{
    // Runs at construction and again on each zoom change. The size is fixed, so the dialog changes
    // size through the zoom and not by dragging.
    setFixedSize(UiScale::size(kWidth, kHeight));
    layout()->setContentsMargins(UiScale::px(20), UiScale::px(16), UiScale::px(16),
                                 UiScale::px(12));
    layout()->setSpacing(UiScale::px(10));
    m_filter->setMinimumHeight(UiScale::px(40));
}

void BrowserHistory::retranslate()
{
    setWindowTitle(TranslationContext::tr("История браузера"));
    m_filter->setPlaceholderText(TranslationContext::tr("Найти сайт или запрос"));
    m_clear->setText(TranslationContext::tr("Очистить историю"));
}

void BrowserHistory::changeEvent(QEvent *event)
{
    // Strings already set on a widget do not follow a language change by themselves, so they are
    // fetched and set again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void BrowserHistory::paintEvent(QPaintEvent *)
{
    // The base class is not called, so this fill is the dialog's background. The palette is looked
    // up at each paint, which leaves no stored colour to refresh.
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerHigh));
}

void BrowserHistory::setData(BrowserData data)
{
    // The pane passes its data on with each setProps, changed or not; equal data ends here without
    // filtering again.
    if (data == m_data)
        return;
    m_data = std::move(data);
    sync();
}

void BrowserHistory::sync()
{
    const QList<BrowserVisit> shown = filterHistory(m_data.history, m_filterText);
    // Rebuilding only on a difference keeps the scroll position when new data leaves the visible
    // rows as they were. m_shown is replaced together with the rows, so row n shows m_shown[n].
    if (shown != m_shown || m_list->count() != shown.size()) {
        m_shown = shown;
        m_list->clear();
        for (const BrowserVisit &visit : m_shown) {
            auto *item = new QListWidgetItem(m_list);
            auto *row = new HistoryRow(visit, m_list);
            // The item has no text of its own, so its height must come from the row widget laid
            // over it.
            item->setSizeHint(QSize(0, row->sizeHint().height()));
            m_list->setItemWidget(item, row);
        }
    }
    // The notice also appears when the filter matches nothing. The clear button goes by the
    // unfiltered history and therefore stays visible in that case.
    m_body->setCurrentIndex(m_shown.isEmpty() ? 1 : 0);
    m_clear->setVisible(!m_data.history.isEmpty());
}

void BrowserHistory::choose(int row)
{
    // A row of -1, which the list gives for an item it does not hold, or one past the end leaves
    // the dialog open with nothing chosen.
    if (row < 0 || row >= m_shown.size())
        return;
    // Stored before accept, because finishing the dialog wakes the code that reads chosen().
    m_chosen = m_shown[row];
    accept();
}

QCoro::Task<> BrowserHistory::askToClear()
{
    // Both pointers turn null when their object is destroyed, which can happen during the wait.
    // The question is a child of this dialog and goes with it, so members may be used only after
    // both checks below.
    QPointer<BrowserHistory> self(this);
    QPointer<BrowserConfirm> question = new BrowserConfirm(
        QStringLiteral("Очистить историю браузера?"), QStringLiteral("Очистить"), this);
    question->open();
    co_await qCoro(question.data(), &QDialog::finished);
    if (!question)
        co_return;
    const bool confirmed = question->result() == QDialog::Accepted;
    question->deleteLater();
    if (!self || !confirmed)
        co_return;
    // The dialog stays open and follows the data the pane hands back.
    if (m_onClear)
        m_onClear();
}

// Keeps the source texts instead of their translations, so that retranslate can look them up again
// in a new language. The buttons only accept or reject; whoever asked reads result() and acts on
// it.
BrowserConfirm::BrowserConfirm(QString question, QString confirmLabel, QWidget *parent)
    : QDialog(parent), m_question(std::move(question)), m_confirmLabel(std::move(confirmLabel))
{
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(16), UiScale::px(12));
    column->setSpacing(UiScale::px(18));
    m_text = new ElidedText(this);
    m_text->setTextStyle(TextStyle::titleMedium);
    m_text->setMaxLines(3);
    column->addWidget(m_text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    setStyleRole(m_cancel, StyleRole::text);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = new QPushButton(this);
    setStyleRole(m_confirm, StyleRole::filled);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    setMinimumWidth(UiScale::px(320));
    retranslate();
}

void BrowserConfirm::retranslate()
{
    m_text->setSourceText(m_question);
    m_cancel->setText(TranslationContext::tr("Отмена"));
    m_confirm->setText(TranslationContext::tr(m_confirmLabel));
}

void BrowserConfirm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void BrowserConfirm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerHigh));
}

} // namespace corvel
