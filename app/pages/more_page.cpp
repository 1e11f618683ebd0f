/*
 * Builds a scrolling column of cards inside a page frame, one for each entry of kMoreDestinations.
 * The constructor makes the widgets once; setProps just swaps the stored callback and enables or
 * disables the rows to match. A row's click handler reads m_props when it fires, so it follows the
 * latest onSelect without being connected again.
 */
#include "app/pages/more_page.h"

#include "app/pages/setting_rows.h"
#include "app/ui/page_frame.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QFrame>
#include <QVBoxLayout>

namespace corvel {

MorePage::MorePage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    m_frame->setProps({{QStringLiteral("Ещё")}, {}});
    layout->addWidget(m_frame);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, UiScale::px(16));
    column->setSpacing(UiScale::px(2));
    for (Destination destination : kMoreDestinations) {
        auto *card = new QFrame(content);
        setStyleRole(card, StyleRole::card);
        auto *inside = new QVBoxLayout(card);
        inside->setContentsMargins(UiScale::px(4), UiScale::px(4), UiScale::px(4), UiScale::px(4));
        auto *row = new SettingRow(card);
        row->setIconName(destinationIcon(destination, false));
        row->setTitleSource(destinationLabel(destination));
        row->addTrailing(new PaintedIcon(QStringLiteral("chevron-right"), 22));
        // The destination is captured by value, since the loop variable is gone by the time a row
        // is clicked.
        connect(row, &QAbstractButton::clicked, this, [this, destination] {
            if (m_props.actions.onSelect)
                m_props.actions.onSelect(destination);
        });
        inside->addWidget(row);
        column->addWidget(card);
        m_rows << row;
    }
    column->addStretch(1);
    m_frame->setBody(scrollingColumn(content, nullptr));
}

void MorePage::setProps(MorePageProps props)
{
    m_props = std::move(props);
    // With no callback the rows are disabled, so they don't look usable while a click would do
    // nothing.
    for (SettingRow *row : m_rows)
        row->setEnabled(bool(m_props.actions.onSelect));
}

} // namespace corvel
