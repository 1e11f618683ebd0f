#pragma once

// The program's one top-level window. It hosts the application's root view, opens at the
// placement kept from the last close (validated first) and stores it again when closed. It
// also holds model files handed over by later starts until the application fetches them.

#include "platform/desktop/window_placement.h"
#include "runner/model_open_queue.h"
#include "runner/window_geometry.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvel::runner {

class HostWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HostWindow(std::unique_ptr<desktop::PlacementStore> placements,
                        QWidget *parent = nullptr);

    // Places the window at `geometry` (logical units) and makes `content` fill it.
    void open(const WindowGeometry &geometry, QWidget *content);
    // Shows the window with the stored placement when it can be trusted, else maximised.
    void showWithPlacement();
    // The placement record of the window as it is now.
    desktop::WindowPlacement currentPlacement() const;

    // A model file handed over by a later start: queued when accepted, then the window comes
    // to the front. An empty request only brings it to the front.
    bool acceptHandOff(const QByteArray &payload);
    ModelOpenQueue &pendingPaths() { return m_pending; }
    void bringToFront();

    // Called whenever a path was queued, for the model-open channel's "available".
    void setOnAvailable(std::function<void()> onAvailable)
    {
        m_onAvailable = std::move(onAvailable);
    }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<desktop::PlacementStore> m_placements;
    ModelOpenQueue m_pending;
    std::function<void()> m_onAvailable;
    bool m_maximizedBeforeMinimize = false;
};

} // namespace corvel::runner
