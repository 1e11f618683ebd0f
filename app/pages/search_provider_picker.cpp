/*
 * Lets the user choose a search provider from a row that opens a list in a dialog. The list
 * finishes with a row index, which the picker turns back into a provider through kSearchProviders,
 * so both sides depend on that array's order. A choice is reported through onChanged and not
 * stored here; the row shows it once the owner passes new props.
 */
#include "app/pages/search_provider_picker.h"

#include "app/pages/setting_rows.h"
#include "app/ui/elided_text.h"
#include "app/ui/ltext.h"
#include "app/ui/ui_scale.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr double kListWidth = 420;

} // namespace

QString searchProviderIcon(SearchProvider provider)
{
    // A value outside the four cases falls through to an empty name, for which SettingRow hides
    // the icon.
    switch (provider) {
    case SearchProvider::yandex:
        return QStringLiteral("travel-explore");
    case SearchProvider::google:
        return QStringLiteral("search");
    case SearchProvider::duckDuckGo:
        return QStringLiteral("shield");
    case SearchProvider::brave:
        return QStringLiteral("compass");
    }
    return {};
}

SearchProviderList::SearchProviderList(SearchProvider current, QWidget *parent)
    : PopupContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(UiScale::px(8), UiScale::px(12), UiScale::px(8), UiScale::px(8));
    column->setSpacing(UiScale::px(2));
    auto *heading = styledText(QStringLiteral("Поисковая система"), TextStyle::titleLarge, this);
    auto *headingRow = new QHBoxLayout;
    // The inset lines the heading up with the row icons: 8 from the column plus 16 here, and a row
    // has a left margin of 16 as well.
    headingRow->setContentsMargins(UiScale::px(16), 0, UiScale::px(16), UiScale::px(8));
    headingRow->addWidget(heading);
    column->addLayout(headingRow);
    for (int i = 0; i < int(kSearchProviders.size()); ++i) {
        const SearchProvider provider = kSearchProviders[size_t(i)];
        auto *row = new SettingRow(this);
        row->setIconName(searchProviderIcon(provider));
        // Provider names are shown as they are stored.
        row->setTitle(label(provider));
        const bool selected = provider == current;
        row->setHighlighted(selected);
        if (selected) {
            auto *check = new PaintedIcon(QStringLiteral("check"), 22, row);
            check->setInk(&color::ColorScheme::primary);
            row->addTrailing(check);
        }
        // The result is the position, not the provider: the third row finishes with 2.
        connect(row, &QAbstractButton::clicked, this, [this, i] { finish(i); });
        column->addWidget(row);
        m_rows << row;
    }
}

SearchProviderPicker::SearchProviderPicker(QWidget *parent) : SettingRow(parent)
{
    setTitleSource(QStringLiteral("Поисковая система"));
    auto *chevron = new PaintedIcon(QStringLiteral("chevron-right"), 22, this);
    addTrailing(chevron);
    connect(this, &QAbstractButton::clicked, this, [this] { openList(); });
    // Default props fill in an icon and a name; having no onChanged, they also leave the row
    // disabled until real props arrive.
    setProps({});
    setEnabled(false);
}

void SearchProviderPicker::setProps(SearchProviderPickerProps props)
{
    m_props = std::move(props);
    setEnabled(bool(m_props.actions.onChanged));
    setIconName(searchProviderIcon(m_props.data.provider));
    // Passed as plain text, so the provider's name is not translated.
    setSubtitle(label(m_props.data.provider), true);
}

QString SearchProviderPicker::valueText() const
{
    return subtitle()->text();
}

QCoro::Task<> SearchProviderPicker::openList()
{
    // m_open keeps a second click from opening another list while the first is awaited.
    if (m_open || !m_props.actions.onChanged)
        co_return;
    m_open = true;
    // The row can be destroyed during the wait. This pointer lives in the coroutine, so it can be
    // tested afterwards before any member is touched.
    QPointer<SearchProviderPicker> self(this);
    auto *list = new SearchProviderList(m_props.data.provider);
    emit listOpened(list);
    const std::optional<int> picked = co_await presentDialog(this, list, kListWidth);
    if (!self)
        co_return;
    m_open = false;
    // onChanged is tested again because setProps may have cleared it meanwhile. Picking the
    // current provider is reported too.
    if (picked && *picked >= 0 && *picked < int(kSearchProviders.size()) &&
        m_props.actions.onChanged)
        m_props.actions.onChanged(kSearchProviders[size_t(*picked)]);
}

} // namespace corvel
