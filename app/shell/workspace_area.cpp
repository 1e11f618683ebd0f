/*
 * Divides the area between a page pane and a browser pane according to the current plan, and plays
 * the page in by fading and lifting it. A new plan, a resize and a changed entrance offset all end
 * in the same placement routine, which reads the stored plan and offset and positions the children
 * by hand, without a layout on the area itself. The animation only supplies elapsed milliseconds;
 * the look of each frame is computed from them.
 */
#include "app/shell/workspace_area.h"

#include "app/browser/browser_pane.h"
#include "app/ui/pane_grip.h"
#include "app/ui/ui_scale.h"

#include <QGraphicsOpacityEffect>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

WorkspaceArea::WorkspaceArea(BrowserSession *session, QWidget *parent)
    : QWidget(parent), m_pagePane(new QWidget(this)), m_divider(new PaneGrip(this)),
      m_slot(new QWidget(this)), m_pane(new BrowserPane(session, std::nullopt, m_slot)),
      m_entrance(new QVariantAnimation(this))
{
    m_pagePane->setObjectName(QStringLiteral("chat-pane"));
    auto *pageLayout = new QVBoxLayout(m_pagePane);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_slot->setObjectName(QStringLiteral("hidden-browser-slot"));
    m_slot->hide();
    m_divider->hide();
    m_pane->resize(kHiddenBrowserWidth, kHiddenBrowserHeight);
    m_entrance->setStartValue(0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showEntranceFrame(value.toInt()); });
    connect(m_entrance, &QVariantAnimation::finished, this,
            [this] { showEntranceFrame(m_entrance->duration()); });
}

void WorkspaceArea::setPage(QWidget *page)
{
    if (page == m_page)
        return;
    // The QPointer reads as null if the old page was already destroyed elsewhere. Deletion is
    // deferred, so a page can be replaced from one of its own signal handlers; hiding it keeps it
    // from taking room until then.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    if (page) {
        page->setParent(m_pagePane);
        static_cast<QVBoxLayout *>(m_pagePane->layout())->addWidget(page);
        page->show();
    }
}

void WorkspaceArea::setPlan(const WorkAreaPlan &plan)
{
    if (plan == m_plan)
        return;
    m_plan = plan;
    place();
}

void WorkspaceArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    emit laidOut(UiScale::logical(width()));
}

void WorkspaceArea::place()
{
    const QRect area = rect();
    m_slot->setObjectName(m_plan.browserShown ? QStringLiteral("visible-browser-slot")
                                              : QStringLiteral("hidden-browser-slot"));
    if (!m_plan.browserShown) {
        m_divider->hide();
        // Kept alive and laid out, but neither painted nor reached by the mouse.
        m_slot->hide();
        m_slot->setGeometry(0, 0, 0, 0);
        m_pane->setGeometry(0, 0, kHiddenBrowserWidth, kHiddenBrowserHeight);
        // Only the top edge moves by the entrance offset; the bottom stays put.
        m_pagePane->setGeometry(area.adjusted(0, int(std::lround(UiScale::px(m_rise))), 0, 0));
        return;
    }
    const int grip = m_divider->sizeHint().width();
    const int room = qMax(0, area.width() - grip);
    // In an area 1010 px wide with a 10 px grip and a flex of 40, the room is 1000, the browser
    // gets 400 and the page 600. The page takes the remainder, so rounding leaves no gap.
    const int browser = int(std::lround(room * m_plan.browserFlex / 100.0));
    const int page = room - browser;
    // In reading order: the browser first when it stands at the start side.
    QRect first(0, 0, m_plan.browserFirst ? browser : page, area.height());
    // QRect::right() is the last pixel inside, hence the + 1 to make the parts touch.
    QRect divider(first.right() + 1, 0, grip, area.height());
    QRect second(divider.right() + 1, 0, m_plan.browserFirst ? page : browser, area.height());
    first = QStyle::visualRect(layoutDirection(), area, first);
    divider = QStyle::visualRect(layoutDirection(), area, divider);
    second = QStyle::visualRect(layoutDirection(), area, second);
    const QRect pageRect = m_plan.browserFirst ? second : first;
    const QRect browserRect = m_plan.browserFirst ? first : second;
    m_pagePane->setGeometry(pageRect.adjusted(0, int(std::lround(UiScale::px(m_rise))), 0, 0));
    m_divider->setGeometry(divider);
    m_divider->show();
    m_slot->setGeometry(browserRect);
    m_pane->setGeometry(0, 0, browserRect.width(), browserRect.height());
    m_slot->show();
}

void WorkspaceArea::startEntrance(bool desktop, int duration)
{
    m_entrance->stop();
    m_entranceDesktop = desktop;
    m_entrance->setDuration(qMax(0, duration));
    if (duration <= 0) {
        showEntranceFrame(0);
        return;
    }
    // With the end value equal to the duration, the default linear curve yields elapsed
    // milliseconds: halfway through 300 ms the value is 150.
    m_entrance->setEndValue(duration);
    showEntranceFrame(0);
    m_entrance->start();
}

bool WorkspaceArea::entranceRunning() const
{
    return m_entrance->state() == QAbstractAnimation::Running;
}

void WorkspaceArea::showEntranceFrame(int elapsed)
{
    const int duration = m_entrance->duration();
    const PageEntranceFrame frame = pageEntranceAt(m_entranceDesktop, elapsed, duration);
    const bool done = frame.opacity >= 1 && frame.rise <= 0;
    if (done) {
        // The effect renders the page through a pixmap; it goes as soon as it is not needed.
        if (m_fade)
            m_pagePane->setGraphicsEffect(nullptr);
    } else {
        // The page pane owns the effect and deletes it when it is taken off, which clears m_fade,
        // so the next entrance makes a new one.
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(m_pagePane);
            m_pagePane->setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(frame.opacity);
    }
    // Frames that change only the opacity skip the placement.
    if (m_rise != frame.rise) {
        m_rise = frame.rise;
        place();
    }
}

} // namespace corvel
