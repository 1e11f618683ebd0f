#pragma once

// The model picker: a text button with the model's label and a chevron, which opens the model
// menu (a dialog on wide windows, a bottom sheet on narrow ones) and acts on its result. In a
// crowded header it can show an icon in place of the label, which then becomes its tool tip.

#include "app/assistant/tamso/tamso_info.h"
#include "app/ui/kit_button.h"
#include "app/ui/popup.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace corvel {

class LText;

struct ModelStatusProps
{
    struct Data
    {
        std::optional<TamsoInfo> info; // the loaded model's limits; none without a model
        bool active = false;           // the local model answers chats
        bool loading = false;          // a model is being loaded or imported

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(bool useModel)> onSelect;
        // Installs a model from a file; empty while the shell is busy or answering.
        std::function<void()> onInstall;
    };
    Data data;
    Actions actions;
};

// The label's source text: "Ondrel", "Модель" or "Без модели".
QString modelStatusLabel(const ModelStatusProps::Data &data);
// What the menu's result does: 2 installs (when possible), 1 selects the model, 0 chatting
// without one; none does nothing.
void runModelMenuResult(std::optional<int> result, const ModelStatusProps::Actions &actions);

// One row of a menu: an icon, a title with an optional subtitle, and a check mark.
class MenuRow : public KitButton
{
    Q_OBJECT
public:
    MenuRow(QString icon, QString title, QString subtitle, QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool checkMark() const { return m_checked; }
    // A row that only informs: no hover, no pointing hand, taps do nothing.
    void setInert(bool inert);
    QString titleText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_subtitle;
    bool m_checked = false;
    bool m_inert = false;
};

class ModelMenu : public PopupContent
{
    Q_OBJECT
public:
    ModelMenu(const ModelStatusProps::Data &data, bool canInstall, QWidget *parent = nullptr);

    // The rows in order, for the keyboard and for tests.
    const QList<MenuRow *> &rows() const { return m_rows; }
    QAbstractButton *doneButton() const { return m_done; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    QList<MenuRow *> m_rows;
    QAbstractButton *m_done = nullptr;
    LText *m_title = nullptr;
};

class ModelStatus : public KitButton
{
    Q_OBJECT
public:
    explicit ModelStatus(QWidget *parent = nullptr);

    void setProps(ModelStatusProps props);
    const ModelStatusProps &props() const { return m_props; }
    // The label as shown.
    QString labelText() const;
    // Icon-only: the icon of what answers ("sparkle" the model, "chat" chatting without one,
    // "chip" no model), or the loading indicator.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QString compactIcon() const;
    // The menu while it is open, else null.
    ModelMenu *openMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void menuOpened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> showMenu();
    void applyLoading();

    ModelStatusProps m_props;
    bool m_initialised = false;
    bool m_compact = false;
    QPointer<ModelMenu> m_menu;
    QVariantAnimation *m_spinner = nullptr;
};

} // namespace corvel
