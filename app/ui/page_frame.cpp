#include "app/ui/page_frame.h"

#include "app/ui/elided_text.h"
#include "app/ui/popup.h"
#include "app/ui/ui_scale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvel {

PageFrame::PageFrame(QWidget *parent) : QWidget(parent)
{
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_header = new QHBoxLayout;
    m_title = new ElidedText(m_column);
    m_title->setTextStyle(TextStyle::headlineSmall, QFont::Bold);
    m_title->setMaxLines(2);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_columnLayout->addLayout(m_header);
    m_columnLayout->addStretch(1);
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
}

void PageFrame::setBody(QWidget *body)
{
    if (m_body == body)
        return;
    if (m_body)
        m_body->deleteLater();
    // The stretch that stands in for a missing body goes once there is one.
    if (!m_body && m_columnLayout->count() > 1)
        delete m_columnLayout->takeAt(1);
    m_body = body;
    if (body) {
        body->setParent(m_column);
        m_columnLayout->addWidget(body, 1);
        body->show();
    } else {
        m_columnLayout->addStretch(1);
    }
}

QRect PageFrame::columnGeometry() const
{
    return m_column->geometry();
}

void PageFrame::applyMetrics()
{
    // Narrow windows keep a little less room at the sides.
    const bool narrow = UiScale::logical(width()) < kDialogMinWidth;
    const int side = UiScale::px(narrow ? 16 : 28);
    m_columnLayout->setContentsMargins(side, UiScale::px(narrow ? 12 : 20), side, UiScale::px(16));
    m_columnLayout->setSpacing(UiScale::px(12));
    m_header->setSpacing(UiScale::px(8));
    m_title->setMinimumHeight(UiScale::px(40));
    place();
}

void PageFrame::place()
{
    const int width = qMin(this->width(), UiScale::px(kPageMaxWidth));
    m_column->setGeometry((this->width() - width) / 2, 0, width, height());
}

void PageFrame::resizeEvent(QResizeEvent *)
{
    applyMetrics();
}

} // namespace corvel
