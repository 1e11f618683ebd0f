#pragma once

// The composer as the home page and every chat page hold it: a line of small items (the
// local model's context and reply limits while it answers, and the web-search button) above
// the composer itself.

#include "app/assistant/tamso/tamso_info.h"
#include "app/ui/composer.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

class FlowLayout;
class IconTextButton;
class LimitCaption;

struct ComposerBlockProps
{
    struct Data
    {
        // The loaded model's limits, given while it answers chats.
        std::optional<TamsoInfo> limits;
        // Neither an action nor an answer runs and nothing is attached: "Поиск в интернете"
        // then sends whenever the message has text.
        bool webSearchAllowed = false;
        ComposerProps::Data composer;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onWebSearch;
        ComposerProps::Actions composer;
    };
    Data data;
    Actions actions;
};

// A small caption in a pill, such as "Контекст 1024". Narrowed below its text, it cuts the
// text with an ellipsis.
class LimitCaption : public QWidget
{
    Q_OBJECT
public:
    explicit LimitCaption(QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The text as drawn at the current width, and where.
    QString shownText() const;
    QRect textRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// Whether "Поиск в интернете" is enabled for the message text as it stands.
bool webSearchEnabled(bool allowed, const QString &text);

class ComposerBlock : public QWidget
{
    Q_OBJECT
public:
    explicit ComposerBlock(QWidget *parent = nullptr);

    void setProps(ComposerBlockProps props);
    const ComposerBlockProps &props() const { return m_props; }

    Composer *composer() const { return m_composer; }
    IconTextButton *webSearchButton() const { return m_webSearch; }
    // "Контекст N" and "Лимит ответа N", hidden without limits.
    LimitCaption *contextLabel() const { return m_context; }
    LimitCaption *limitLabel() const { return m_limit; }

    void focusMessage() { m_composer->focusMessage(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void retranslate();
    void updateWebSearch();

    ComposerBlockProps m_props;
    bool m_initialised = false;
    QWidget *m_items = nullptr;
    FlowLayout *m_flow = nullptr;
    LimitCaption *m_context = nullptr;
    LimitCaption *m_limit = nullptr;
    IconTextButton *m_webSearch = nullptr;
    Composer *m_composer = nullptr;
};

} // namespace corvel
