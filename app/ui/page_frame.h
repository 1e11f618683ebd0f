#pragma once

// The frame of a page: a centred column at most 1320 px wide that fills the height, with a
// header row (a leading view such as a back button, the title on up to two lines, then the
// actions) above the page's body.

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace corvel {

class ElidedText;

struct PageFrameProps
{
    struct Data
    {
        QString title; // a Russian source text

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {};
    Data data;
    Actions actions;
};

inline constexpr double kPageMaxWidth = 1320;

class PageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PageFrame(QWidget *parent = nullptr);

    void setProps(PageFrameProps props);
    // The views below are owned by the frame from now on; a view given again stays in place.
    void setLeading(QWidget *leading);
    void setActions(const QList<QWidget *> &actions);
    void setBody(QWidget *body);

    ElidedText *title() const { return m_title; }
    QWidget *body() const { return m_body; }
    // The column the header and body stand in, in this widget's coordinates.
    QRect columnGeometry() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();
    void place();

    PageFrameProps m_props;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QHBoxLayout *m_header = nullptr;
    ElidedText *m_title = nullptr;
    QPointer<QWidget> m_leading;
    QList<QPointer<QWidget>> m_actions;
    QPointer<QWidget> m_body;
};

} // namespace corvel
