#pragma once

// The search-provider row: the provider's icon, the title "Поисковая система", its name and a
// chevron; a tap opens the list of the four providers and reports the one chosen.

#include "app/core/search_provider.h"
#include "app/pages/setting_rows.h"
#include "app/ui/popup.h"

#include <functional>

namespace corvel {

class ElidedText;
class MenuRow;

// The provider's icon name.
QString searchProviderIcon(SearchProvider provider);

struct SearchProviderPickerProps
{
    struct Data
    {
        SearchProvider provider = SearchProvider::yandex;
        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(SearchProvider)> onChanged; // empty: disabled
    };
    Data data;
    Actions actions;
};

class SearchProviderList : public PopupContent
{
    Q_OBJECT
public:
    explicit SearchProviderList(SearchProvider current, QWidget *parent = nullptr);
    const QList<SettingRow *> &rows() const { return m_rows; }

private:
    QList<SettingRow *> m_rows;
};

class SearchProviderPicker : public SettingRow
{
    Q_OBJECT
public:
    explicit SearchProviderPicker(QWidget *parent = nullptr);
    void setProps(SearchProviderPickerProps props);
    const SearchProviderPickerProps &props() const { return m_props; }
    QString valueText() const;

    QCoro::Task<> openList();

signals:
    void listOpened(QWidget *content);

private:
    SearchProviderPickerProps m_props;
    ElidedText *m_value = nullptr;
    bool m_open = false;
};

} // namespace corvel
