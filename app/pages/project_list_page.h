#pragma once

// The list of projects, with a button that creates one; each card opens its project.

#include "app/core/workspace.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvel {

class EmptyState;
class IconButton;
class ListCard;
class PageFrame;

struct ProjectEntry
{
    Project project;
    int chatCount = 0; // chats of the project, archived ones included

    bool operator==(const ProjectEntry &) const = default;
};

struct ProjectListPageProps
{
    struct Data
    {
        QList<ProjectEntry> projects;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const Project &)> onOpenProject;
        std::function<void()> onCreate;
    };
    Data data;
    Actions actions;
};

// "Чатов: 3" in the language in force.
QString chatCountLine(int count);

class ProjectListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectListPage(QWidget *parent = nullptr);

    void setProps(ProjectListPageProps props);
    const ProjectListPageProps &props() const { return m_props; }

    PageFrame *frame() const { return m_frame; }
    IconButton *createButton() const { return m_create; }
    EmptyState *emptyState() const { return m_empty; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The shown cards, in the order of the projects.
    QList<ListCard *> cards() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void applyMetrics();

    ProjectListPageProps m_props;
    bool m_initialised = false;
    PageFrame *m_frame = nullptr;
    IconButton *m_create = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    EmptyState *m_empty = nullptr;
    QHash<QString, QPointer<ListCard>> m_cards;
};

} // namespace corvel
