/*
 * Shows the projects as cards, or an empty state when there are none. New props go through
 * setProps, which stores the actions and calls rebuild when the data differ. rebuild reuses the
 * card of a project id it already knows, so m_cards must match the last data. Click handlers read
 * m_props when they run, so new actions need no reconnecting.
 */
#include "app/pages/project_list_page.h"

#include "app/core/translation.h"
#include "app/pages/list_card.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

// Only the label is translated; its trailing space belongs to the lookup text. The number is
// appended as plain digits.
QString chatCountLine(int count)
{
    return TranslationContext::tr(QStringLiteral("Чатов: ")) + QString::number(count);
}

ProjectListPage::ProjectListPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    outer->addWidget(m_frame);
    m_frame->setProps({{QStringLiteral("Проекты")}, {}});
    m_create = new IconButton(QStringLiteral("plus"), IconButton::Kind::standard);
    m_create->setToolTipSource(QStringLiteral("Создать проект"));
    connect(m_create, &IconButton::clicked, this, [this] {
        if (m_props.actions.onCreate)
            m_props.actions.onCreate();
    });
    m_frame->setActions({m_create});

    m_stack = new QStackedWidget;
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->addStretch(1);
    m_scroll->setWidget(list);
    // Must follow setWidget, which turns the content's background fill on.
    list->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    m_empty = new EmptyState(m_stack);
    m_stack->addWidget(m_empty);
    m_frame->setBody(m_stack);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ProjectListPage::applyMetrics);
    applyMetrics();
}

void ProjectListPage::applyMetrics()
{
    m_list->setSpacing(UiScale::px(8));
}

void ProjectListPage::setProps(ProjectListPageProps props)
{
    m_props.actions = std::move(props.actions);
    m_create->setEnabled(bool(m_props.actions.onCreate));
    // The flag lets the first call through: an empty first list equals the default data, and the
    // empty state would otherwise never get its texts.
    if (m_initialised && props.data == m_props.data) {
        // The empty state was handed a copy of onCreate, so it needs the new one even when the
        // data are equal.
        if (m_stack->currentWidget() == m_empty)
            rebuild();
        return;
    }
    m_initialised = true;
    m_props.data = std::move(props.data);
    rebuild();
}

void ProjectListPage::rebuild()
{
    QHash<QString, QPointer<ListCard>> kept;
    // Deletes the layout items, the stretch included; the card widgets live on and are laid out
    // again below.
    while (m_list->count() > 0)
        delete m_list->takeAt(0);
    for (const ProjectEntry &entry : m_props.data.projects) {
        const QString id = entry.project.id;
        // Taking the card out of m_cards leaves there just the cards whose projects are gone. With
        // projects A, B becoming B, C, card B is reused, C is made and A remains to be deleted.
        QPointer<ListCard> card = m_cards.take(id);
        if (!card) {
            card = new ListCard;
            card->setIcon(QStringLiteral("folder"));
            card->setTrailing(ListCard::Trailing::chevron);
            // Captures the id, not the entry, so a reused card opens the project with its current
            // name and description.
            connect(card, &ListCard::clicked, this, [this, id] {
                if (!m_props.actions.onOpenProject)
                    return;
                for (const ProjectEntry &e : m_props.data.projects) {
                    if (e.project.id == id) {
                        m_props.actions.onOpenProject(e.project);
                        return;
                    }
                }
            });
        }
        card->setTitle(entry.project.name);
        card->setDetail(entry.project.description, 2);
        card->setNote(chatCountLine(entry.chatCount));
        card->setParent(m_scroll->widget());
        m_list->addWidget(card);
        // A widget is hidden when it gets a new parent, so a new card has to be shown explicitly.
        card->show();
        kept.insert(id, card);
    }
    m_list->addStretch(1);
    for (const QPointer<ListCard> &gone : m_cards)
        delete gone.data();
    m_cards = std::move(kept);

    if (m_props.data.projects.isEmpty()) {
        m_empty->setProps(
            {{QStringLiteral("folder"), QStringLiteral("Проектов пока нет"),
              QStringLiteral("Проекты помогают собрать связанные чаты в одном месте."),
              QStringLiteral("Создать проект")},
             {m_props.actions.onCreate}});
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_scroll);
    }
}

QList<ListCard *> ProjectListPage::cards() const
{
    // Walks the data because the hash has no order of its own.
    QList<ListCard *> out;
    for (const ProjectEntry &entry : m_props.data.projects)
        out << m_cards.value(entry.project.id).data();
    return out;
}

void ProjectListPage::changeEvent(QEvent *event)
{
    // The note holds finished, translated text and must be composed again; the name and
    // description are project data and stay.
    if (event->type() == QEvent::LanguageChange) {
        for (const ProjectEntry &entry : m_props.data.projects) {
            if (ListCard *card = m_cards.value(entry.project.id))
                card->setNote(chatCountLine(entry.chatCount));
        }
    }
    QWidget::changeEvent(event);
}

} // namespace corvel
