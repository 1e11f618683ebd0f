#pragma once

// The pan and zoom of a viewport. Whoever shows the viewport owns it, so the view can be
// rebuilt without losing the zoom, and the owner can reset it.

#include <QObject>
#include <QTransform>

namespace corvel {

class TransformationController : public QObject
{
    Q_OBJECT
public:
    explicit TransformationController(QObject *parent = nullptr) : QObject(parent) {}

    // Content coordinates to viewport coordinates.
    const QTransform &value() const { return m_value; }
    void setValue(const QTransform &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        emit changed(this);
    }
    void reset() { setValue(QTransform()); }

signals:
    void changed(corvel::TransformationController *controller);

private:
    QTransform m_value;
};

// The largest scale along an axis of a transform.
double maxScaleOnAxis(const QTransform &transform);

} // namespace corvel
