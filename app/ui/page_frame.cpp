#include "app/ui/page_frame.h"

#include "app/ui/elided_text.h"
#include "app/ui/popup.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Below this column width (a page pane beside the browser) the sides keep only a sliver.
constexpr double kTightWidth = 360;

} // namespace

int titleMinWidth(const QFont &font, const QString &title)
{
    if (title.isEmpty())
        return 0;
    // Room for the longest word, so that the title is not broken inside one, unless a word
    // is longer than a header can well give.
    int longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= title.size(); ++i) {
        if (i < title.size() && !title.at(i).isSpace())
            continue;
        if (i > start)
            longest = qMax(longest, lineRoom(font, title.mid(start, i - start)));
        start = i + 1;
    }
    const int least =
        qBound(UiScale::px(kHeaderTitleMinWidth), longest, UiScale::px(kHeaderTitleWordWidth));
    return qMin(least, lineRoom(font, title));
}

PageFrame::PageFrame(QWidget *parent) : QWidget(parent)
{
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidedText(m_column);
    m_title->setTextStyle(TextStyle::headlineSmall, QFont::Bold);
    m_title->setMaxLines(2);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_columnLayout->addLayout(m_header);
    m_columnLayout->addStretch(1);
    // Header views that change their size or visibility ask the column for a new layout;
    // the header is fitted again before that layout is made.
    m_column->installEventFilter(this);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &PageFrame::applyMetrics);
    applyMetrics();
}

void PageFrame::setProps(PageFrameProps props)
{
    m_props.actions = std::move(props.actions);
    if (props.data == m_props.data && !m_title->text().isEmpty())
        return;
    m_props.data = std::move(props.data);
    m_title->setSourceText(m_props.data.title);
    fitHeader();
}

void PageFrame::setLeading(QWidget *leading)
{
    if (m_leading == leading)
        return;
    if (m_leading)
        m_leading->deleteLater();
    m_leading = leading;
    if (leading) {
        leading->setParent(m_column);
        m_header->insertWidget(0, leading, 0, Qt::AlignVCenter);
        leading->show();
    }
    fitHeader();
}

void PageFrame::setActions(const QList<QWidget *> &actions)
{
    for (const QPointer<QWidget> &old : m_actions) {
        if (old && !actions.contains(old.data()))
            old->deleteLater();
    }
    m_actions.clear();
    for (QWidget *action : actions) {
        m_header->removeWidget(action);
        action->setParent(m_column);
        m_header->addWidget(action, 0, Qt::AlignVCenter);
        action->show();
        m_actions << action;
    }
    fitHeader();
}

void PageFrame::setBody(QWidget *body)
{
    if (m_body == body)
        return;
    if (m_body)
        m_body->deleteLater();
    // The stretch that stands in for a missing body goes once there is one; it is the
    // column's last item (a title on its own line stands before it).
    if (!m_body && m_columnLayout->count() > 1) {
        const int last = m_columnLayout->count() - 1;
        if (m_columnLayout->itemAt(last)->spacerItem())
            delete m_columnLayout->takeAt(last);
    }
    m_body = body;
    if (body) {
        body->setParent(m_column);
        m_columnLayout->addWidget(body, 1);
        body->show();
    } else {
        m_columnLayout->addStretch(1);
    }
}

void PageFrame::setHeaderSteps(HeaderSteps steps)
{
    m_steps = std::move(steps);
    m_step = -1; // nothing applied yet
    fitHeader();
}

QRect PageFrame::columnGeometry() const
{
    return m_column->geometry();
}

QList<QWidget *> PageFrame::headerViews() const
{
    QList<QWidget *> views;
    if (m_leading)
        views << m_leading;
    views << m_title;
    for (const QPointer<QWidget> &action : m_actions) {
        if (action)
            views << action;
    }
    return views;
}

QRect PageFrame::headerGeometry() const
{
    return m_header->geometry();
}

void PageFrame::applyMetrics()
{
    // Narrow windows keep a little less room at the sides, a pane beside the browser less
    // still, and the header's views stand closer together there.
    const double logical = UiScale::logical(width());
    const bool narrow = logical < kDialogMinWidth;
    const int side = UiScale::px(logical < kTightWidth ? 8 : narrow ? 16 : 28);
    m_columnLayout->setContentsMargins(side, UiScale::px(narrow ? 12 : 20), side, UiScale::px(16));
    m_columnLayout->setSpacing(UiScale::px(12));
    m_header->setSpacing(UiScale::px(narrow ? 4 : 8));
    m_title->setMinimumHeight(m_titleOwnLine ? 0 : UiScale::px(40));
    place();
    fitHeader();
}

void PageFrame::place()
{
    const int width = qMin(this->width(), UiScale::px(kPageMaxWidth));
    m_column->setGeometry((this->width() - width) / 2, 0, width, height());
}

int PageFrame::headerRoom() const
{
    const QMargins margins = m_columnLayout->contentsMargins();
    return qMin(width(), UiScale::px(kPageMaxWidth)) - margins.left() - margins.right();
}

int PageFrame::rowWidth() const
{
    int total = 0;
    int shown = 0;
    for (QWidget *view : headerViews()) {
        if (view == m_title || view->isHidden())
            continue;
        total += view->sizeHint().width();
        ++shown;
    }
    return total + qMax(0, shown - 1) * m_header->spacing();
}

PageFrame::FitKey PageFrame::fitKey() const
{
    FitKey key;
    key.room = headerRoom();
    key.title = m_title->text();
    for (QWidget *view : headerViews()) {
        if (view != m_title)
            key.widths << (view->isHidden() ? -1 : view->sizeHint().width());
    }
    return key;
}

void PageFrame::applyStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    if (m_steps.apply)
        m_steps.apply(step);
}

void PageFrame::fitHeader()
{
    if (m_fitting)
        return;
    m_fitting = true;
    const int room = headerRoom();
    const int spacing = m_header->spacing();
    const QString title = m_title->text();
    const int count = m_steps.apply ? qMax(0, m_steps.count) : 0;
    const int titleNeed = titleMinWidth(m_title->font(), title);
    const auto fits = [&](int step, bool withTitle) {
        applyStep(step);
        int need = rowWidth();
        if (withTitle)
            need += (need > 0 ? spacing : 0) + titleNeed;
        return need <= room;
    };

    int chosen = -1;
    bool ownLine = false;
    const int inRow = title.isEmpty() ? count : qBound(0, m_steps.inRow, count);
    for (int step = 0; step <= inRow && chosen < 0; ++step) {
        if (fits(step, !title.isEmpty()))
            chosen = step;
    }
    if (chosen < 0 && !title.isEmpty()) {
        // The title moves below, and the row goes on from where it gave up, so a narrower
        // column never shows more.
        ownLine = true;
        for (int step = inRow; step <= count && chosen < 0; ++step) {
            if (fits(step, false))
                chosen = step;
        }
    }
    if (chosen < 0)
        chosen = count;
    applyStep(chosen);
    setTitleOwnLine(ownLine);
    m_fitted = fitKey();
    m_fitting = false;
}

void PageFrame::setTitleOwnLine(bool ownLine)
{
    if (ownLine == m_titleOwnLine)
        return;
    m_titleOwnLine = ownLine;
    if (ownLine) {
        const int at = m_header->indexOf(m_title);
        m_header->removeWidget(m_title);
        // The row keeps the leading view at the start and the actions at the end.
        m_titleGap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_header->insertItem(at, m_titleGap);
        m_columnLayout->insertWidget(1, m_title);
    } else {
        m_columnLayout->removeWidget(m_title);
        const int at = m_header->indexOf(m_titleGap);
        delete m_header->takeAt(at);
        m_titleGap = nullptr;
        m_header->insertWidget(at, m_title, 1, Qt::AlignVCenter);
    }
    m_title->setMinimumHeight(ownLine ? 0 : UiScale::px(40));
}

bool PageFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest && !m_fitting &&
        fitKey() != m_fitted)
        fitHeader();
    return QWidget::eventFilter(watched, event);
}

void PageFrame::resizeEvent(QResizeEvent *)
{
    applyMetrics();
}

} // namespace corvel
