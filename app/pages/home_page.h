#pragma once

// The home screen, where a new chat begins: the brand mark, a greeting and the way to the
// chat history above the composer, on the brand backdrop when the workspace asks for it.

#include "app/pages/composer_block.h"
#include "app/ui/destination.h"
#include "app/ui/model_status.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvel {

class BrandBackground;
class ElidedText;
class IconButton;
class IconTextButton;
class PageFrame;

struct HomePageProps
{
    struct Data
    {
        bool showBackdrop = true;
        QString name; // the profile name
        ModelStatusProps::Data model;
        ComposerBlockProps::Data composer;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(Destination)> onSelect;
        // Opens the full-screen browser; given only in the phone layout.
        std::function<void()> onBrowser;
        ModelStatusProps::Actions model;
        ComposerBlockProps::Actions composer;
    };
    Data data;
    Actions actions;
};

// "Привет, {name}" with the name in place, or "Чем сегодня займёмся?" without one; translated.
QString homeGreeting(const QString &name);

class HomePage : public QWidget
{
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);

    void setProps(HomePageProps props);
    const HomePageProps &props() const { return m_props; }
    // The shell's header buttons, placed first; owned by the page from now on.
    void setHeaderActions(const QList<QWidget *> &actions);

    PageFrame *frame() const { return m_frame; }
    ElidedText *greeting() const { return m_greeting; }
    IconTextButton *historyButton() const { return m_history; }
    IconButton *browserButton() const { return m_browser; }
    ModelStatus *modelStatus() const { return m_model; }
    ComposerBlock *composerBlock() const { return m_composer; }
    BrandBackground *backdrop() const { return m_backdrop; }

    void focusComposer() { m_composer->focusMessage(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void applyHeader();
    void showHeader();

    HomePageProps m_props;
    bool m_initialised = false;
    BrandBackground *m_backdrop = nullptr;
    PageFrame *m_frame = nullptr;
    QWidget *m_mark = nullptr;
    ElidedText *m_greeting = nullptr;
    IconTextButton *m_history = nullptr;
    IconButton *m_browser = nullptr;
    ModelStatus *m_model = nullptr;
    ComposerBlock *m_composer = nullptr;
    QWidget *m_column = nullptr;
    QList<QPointer<QWidget>> m_shellActions;
    int m_headerStep = 0; // how far a narrow column has narrowed the header
};

} // namespace corvel
