#pragma once

// The phone's "more" page: the sections the bottom bar does not show, one card each.

#include "app/ui/destination.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace corvel {

class PageFrame;
class SettingRow;

// The sections listed, in order.
inline constexpr Destination kMoreDestinations[] = {Destination::files, Destination::images,
                                                    Destination::projects, Destination::profile,
                                                    Destination::settings};

struct MorePageProps
{
    struct Data
    {
        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(Destination)> onSelect;
    };
    Data data;
    Actions actions;
};

class MorePage : public QWidget
{
    Q_OBJECT
public:
    explicit MorePage(QWidget *parent = nullptr);
    void setProps(MorePageProps props);
    PageFrame *frame() const { return m_frame; }
    const QList<SettingRow *> &rows() const { return m_rows; }

private:
    MorePageProps m_props;
    PageFrame *m_frame = nullptr;
    QList<SettingRow *> m_rows;
};

} // namespace corvel
