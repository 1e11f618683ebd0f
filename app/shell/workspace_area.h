#pragma once

// The work area: the page pane beside the desktop browser pane, with the divider between them
// while the pane is shown. The pane is made once and stays alive on every section and in
// both layouts; while it is not shown its slot has no size and the pane is still laid out,
// unseen, at 360 × 420, so that its tabs keep their pages. Placement is by the plan's shares;
// the page plays in with a short entrance when the place in the shell changes.

#include "app/shell/layout_rules.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace corvel {

class BrowserPane;
class BrowserSession;
class PaneGrip;

class WorkspaceArea : public QWidget
{
    Q_OBJECT
public:
    // The session belongs to the shell and outlives the area.
    explicit WorkspaceArea(BrowserSession *session, QWidget *parent = nullptr);

    BrowserPane *browserPane() const { return m_pane; }
    QWidget *browserSlot() const { return m_slot; }
    QWidget *pagePane() const { return m_pagePane; }
    PaneGrip *divider() const { return m_divider; }

    // The page shown in the page pane; the area owns it, the previous one goes.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    void setPlan(const WorkAreaPlan &plan);
    const WorkAreaPlan &plan() const { return m_plan; }

    // Plays the page in from its starting look over `duration` ms (0: at once).
    void startEntrance(bool desktop, int duration);
    bool entranceRunning() const;

signals:
    // After every layout, with the area's width in logical pixels.
    void laidOut(double logicalWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void showEntranceFrame(int elapsed);

    WorkAreaPlan m_plan;
    QWidget *m_pagePane;
    QPointer<QWidget> m_page;
    PaneGrip *m_divider;
    QWidget *m_slot;
    BrowserPane *m_pane;
    QVariantAnimation *m_entrance;
    QPointer<QGraphicsOpacityEffect> m_fade;
    bool m_entranceDesktop = true;
    double m_rise = 0;
};

} // namespace corvel
