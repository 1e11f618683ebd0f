#pragma once

// One assistant answer: its prose and code blocks, then, when it has sources, the heading
// "Источники" and one card per source. Citations "[n]" of a source that exists become links
// "[n ↗]"; a click resolves n against the sources in force at that moment.
//
// Everything is plain text: the documents are built run by run with character formats, never
// from HTML or Markdown, and no resource is ever loaded, so markup in a reply, a title or an
// extract shows as written. A streaming answer updates in place: block views are kept by
// position and kind, and a paragraph re-lays only the lines that changed.

#include "app/assistant/reply_markup.h"
#include "app/core/workspace.h"
#include "app/ui/kit_button.h"

#include <QList>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace corvel {

class ElidedText;
class IconButton;
class LText;

struct AssistantTextProps
{
    struct Data
    {
        QString text;
        QList<ChatSource> sources; // numbered from 1 in this order

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const QString &address)> onOpenSource;
        // Shows a transient message (a Russian source text), e.g. after copying code.
        std::function<void(const QString &message)> onMessage;
    };
    Data data;
    Actions actions;
};

// The address a source card names under its title: the host, for an answer that cites [1]
// or a source without an extract; otherwise the extract is shown instead.
QString sourceHost(const QString &address);
bool showsSourceHosts(const QString &answer);

// One paragraph: selectable text in the large body style.
class ReplyParagraph : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ReplyParagraph(QWidget *parent = nullptr);

    // Shows the paragraph's lines, re-laying only those from the first that changed; a new
    // list of sources lays out every line again.
    void setParagraph(const QString &text, const QList<ChatSource> &sources);
    // How many lines were laid out anew by the last update.
    int lastRelaidLines() const { return m_lastRelaid; }
    // Resources this view was asked to load; it loads none.
    int resourceRequests() const { return m_resourceRequests; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant loadResource(int type, const QUrl &name) override;

signals:
    void sourceClicked(int number);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild(int fromLine);
    void applyMetrics();

    QStringList m_lines;
    QList<ChatSource> m_sources;
    bool m_built = false;
    int m_lastRelaid = 0;
    int m_resourceRequests = 0;
};

// A fenced code block: a header with the language (or "Код") and a copy button, above the
// code in a monospace font, left to right, scrolling sideways.
class CodeBlockView : public QWidget
{
    Q_OBJECT
public:
    explicit CodeBlockView(QWidget *parent = nullptr);

    void setCode(const QString &language, const QString &code);
    const QString &code() const { return m_code; }
    QString label() const;
    IconButton *copyButton() const { return m_copy; }
    QPlainTextEdit *body() const { return m_body; }

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void fitHeight();

    QString m_language;
    QString m_code;
    ElidedText *m_label = nullptr;
    IconButton *m_copy = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QWidget *m_header = nullptr;
};

// A source under an answer: "[n]", the title on up to two lines, the extract (or the host)
// on up to five, and an open-in-new mark. A click opens the source.
class SourceCard : public KitButton
{
    Q_OBJECT
public:
    explicit SourceCard(QWidget *parent = nullptr);

    void setSource(int number, const ChatSource &source, bool showHost);
    ElidedText *title() const { return m_title; }
    ElidedText *subtitle() const { return m_subtitle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMetrics();

    QString m_number;
    ElidedText *m_title = nullptr;
    ElidedText *m_subtitle = nullptr;
};

class AssistantText : public QWidget
{
    Q_OBJECT
public:
    explicit AssistantText(QWidget *parent = nullptr);

    void setProps(AssistantTextProps props);
    const AssistantTextProps &props() const { return m_props; }

    // The block views in order: ReplyParagraph or CodeBlockView.
    const QList<QWidget *> &blockViews() const { return m_blocks; }
    // The heading above the cards, or null while there are no sources.
    QWidget *sourcesHeading() const;
    const QList<SourceCard *> &sourceCards() const { return m_cards; }

private:
    void openSource(int number);
    void updateBlocks();
    void updateSources();

    AssistantTextProps m_props;
    bool m_initialised = false;
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_blocks;
    LText *m_heading = nullptr;
    QList<SourceCard *> m_cards;
};

} // namespace corvel
