#pragma once

// The 8 px handle between two panes: a centred 1 px line, the column-resize cursor, and
// horizontal drags reported as they happen (in logical pixels since the last report) and
// when they end.

#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

struct PaneGripProps
{
    struct Data
    {
        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(double dx)> onDrag;
        std::function<void()> onDragEnd;
    };
    Data data;
    Actions actions;
};

inline constexpr double kPaneGripWidth = 8;

class PaneGrip : public QWidget
{
    Q_OBJECT
public:
    explicit PaneGrip(QWidget *parent = nullptr);

    void setProps(PaneGripProps props);
    bool dragging() const { return m_lastX.has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyMetrics();

    PaneGripProps m_props;
    std::optional<double> m_lastX;
};

} // namespace corvel
