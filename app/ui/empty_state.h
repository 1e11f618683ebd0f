#pragma once

// The notice of an empty page: a centred, scrollable column of an icon, a title, and, when
// given, a message and an action button.

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace corvel {

class ElidedText;

struct EmptyStateProps
{
    struct Data
    {
        QString icon;        // an icon name of the kit
        QString title;       // a Russian source text
        QString message;     // a Russian source text, or empty for none
        QString actionLabel; // the filled button's source text, or empty for no button

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onAction;
    };
    Data data;
    Actions actions;
};

class EmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(QWidget *parent = nullptr);

    void setProps(EmptyStateProps props);
    const EmptyStateProps &props() const { return m_props; }

    ElidedText *title() const { return m_title; }
    ElidedText *message() const { return m_message; }
    QPushButton *actionButton() const { return m_action; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();

    EmptyStateProps m_props;
    bool m_initialised = false;
    QWidget *m_icon = nullptr;
    ElidedText *m_title = nullptr;
    ElidedText *m_message = nullptr;
    QPushButton *m_action = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace corvel
