#pragma once

// The frame of a page: a centred column at most 1320 px wide that fills the height, with a
// header row (a leading view such as a back button, the title on up to two lines, then the
// actions) above the page's body.
//
// A narrow column (a page beside the browser pane) cannot always hold every action and a
// readable title in one row. The title gives way first, down to kHeaderTitleMinWidth; then
// the page's first steps narrow the header (an action becomes icon-only); when that leaves
// the title too little, the title takes a line of its own below the row, and the row takes
// the further steps it needs (actions move into a menu, and last, what has no other place is
// hidden). A narrower column never shows more, and header views never overlap.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QSpacerItem;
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
// The least width the title keeps beside the header's actions before they give way: its
// longest word, at least kHeaderTitleMinWidth and at most kHeaderTitleWordWidth, or the whole
// title when that is shorter.
inline constexpr double kHeaderTitleMinWidth = 144;
inline constexpr double kHeaderTitleWordWidth = 240;
int titleMinWidth(const QFont &font, const QString &title);

// The ways a page can narrow its header, mildest first. `apply(step)` shows the header as it
// is at that step, 0 being everything in full; it only shows, hides or compacts views and
// never calls back into the frame. The title stays in the row only up to `inRow` steps; the
// steps after that are taken with the title on its own line.
struct HeaderSteps
{
    int count = 0;
    int inRow = 0;
    std::function<void(int step)> apply;
};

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
    void setHeaderSteps(HeaderSteps steps);
    // Fits the header to the column again; a page calls it when what its header offers
    // changed (a header view that only changes its size or visibility is noticed anyway).
    void fitHeader();

    ElidedText *title() const { return m_title; }
    QWidget *body() const { return m_body; }
    // The column the header and body stand in, in this widget's coordinates.
    QRect columnGeometry() const;
    // The step the header is shown at, and whether the title stands below the row.
    int headerStep() const { return m_step; }
    bool titleOnOwnLine() const { return m_titleOwnLine; }
    // The header's views in order (leading, title, actions), for layout checks, and the
    // header row, both in the coordinates of the column the views stand in.
    QList<QWidget *> headerViews() const;
    QRect headerGeometry() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FitKey
    {
        int room = -1;
        QString title;
        QList<int> widths; // -1 for a hidden view

        bool operator==(const FitKey &) const = default;
    };

    void applyMetrics();
    void place();
    int headerRoom() const;
    int rowWidth() const;
    FitKey fitKey() const;
    void applyStep(int step);
    void setTitleOwnLine(bool ownLine);

    PageFrameProps m_props;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QHBoxLayout *m_header = nullptr;
    ElidedText *m_title = nullptr;
    QPointer<QWidget> m_leading;
    QList<QPointer<QWidget>> m_actions;
    QPointer<QWidget> m_body;
    HeaderSteps m_steps;
    int m_step = 0;
    bool m_titleOwnLine = false;
    QSpacerItem *m_titleGap = nullptr; // holds the title's place in the row while it is below
    bool m_fitting = false;
    FitKey m_fitted;
};

} // namespace corvel
