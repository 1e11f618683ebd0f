/*
 * Decodes the brand pictures in background tasks and paints two widgets from them. A view asks for
 * a picture by name; until the decoding ends it gets a null image and joins that entry's waiting
 * list. The finished task stores the picture and calls update() on the waiting views, whose next
 * paint event asks again. The mark then takes its tinted copy from a cache shared by all marks,
 * while each backdrop keeps a scaled cover of its own. The shared store has no locking, so its
 * callers stay on the UI thread.
 */
#include "app/ui/brand_views.h"

#include "app/ui/appearance_context.h"
#include "app/ui/assets.h"
#include "app/ui/background_task.h"
#include "app/ui/ui_scale.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvel {

namespace {

const QString kStar = QStringLiteral("star.png");
const QString kBackdrop = QStringLiteral("background.png");

// The tinted marks kept for every mark of the program: a few widths times the colours a theme
// change passes through.
constexpr qsizetype kTintedBytes = 8 * 1024 * 1024;

// The decoded pictures and the marks made from them. It lives with the application object,
// which also owns the decoding tasks, so nothing outlives the application.
class BrandStore : public QObject
{
public:
    struct Entry
    {
        QImage picture;
        // Set when the decoding ends, even without a picture. As `started` is not reset either, an
        // unreadable file leaves a null picture for good and is not read again.
        bool settled = false;
        bool started = false;
        int decodes = 0;
        QList<QPointer<QWidget>> waiting;
    };

    static BrandStore &instance()
    {
        // The pointer clears itself when the application object deletes the store, so it cannot
        // dangle.
        static QPointer<BrandStore> store;
        if (!store)
            store = new BrandStore(QCoreApplication::instance());
        return *store;
    }

    // An unknown name gets a default entry, so asking about it gives false and 0. The reference
    // holds only until another name is added to the hash.
    Entry &entry(const QString &name) { return m_entries[name]; }

    void request(const QString &name, QWidget *waiting)
    {
        Entry &e = entry(name);
        if (e.settled)
            return;
        // Done before the `started` check, so a view that comes while the decoding runs is
        // repainted too. A view that paints several times meanwhile is listed once.
        if (waiting && !e.waiting.contains(waiting))
            e.waiting << waiting;
        if (e.started)
            return;
        e.started = true;
        ++e.decodes;
        runInBackground(
            this,
            [path = assetsFolder() + QStringLiteral("/brand/") + name] {
                QImageReader reader(path);
                QImage image = reader.read();
                // QPainter draws this format fastest, and converting here keeps the cost out of
                // the paint events.
                if (!image.isNull())
                    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                return image;
            },
            [this, name](const QImage &image) {
                // Looked up anew by name, because entries added during the decoding may have moved
                // this one.
                Entry &done = entry(name);
                done.picture = image;
                done.settled = true;
                const QList<QPointer<QWidget>> waiting = std::exchange(done.waiting, {});
                for (const QPointer<QWidget> &widget : waiting) {
                    if (widget)
                        widget->update();
                }
            });
    }

    // Costs are counted in bytes: a square mark 320 px wide takes 320 * 320 * 4 = 409600, so about
    // 20 of them fit before the least recently used go.
    QCache<quint64, QImage> tinted{kTintedBytes};
    int tintedRenders = 0;

private:
    using QObject::QObject;

    QHash<QString, Entry> m_entries;
};

// The mark `width` pixels wide in `tint`, keeping the picture's alpha.
QImage tintedMark(const QImage &star, int width, QRgb tint)
{
    BrandStore &store = BrandStore::instance();
    // The width fills the upper 32 bits and the colour the lower: width 48 in 0xff202020 gives
    // 0x00000030ff202020.
    const quint64 key = (quint64(uint(width)) << 32) | tint;
    if (const QImage *cached = store.tinted.object(key))
        return *cached;
    QImage mark = star;
    // Only scales down; a smaller picture keeps its size and is stretched when painted. A 1000 x
    // 500 picture at width 96 becomes 96 x 48, and a very flat one keeps at least one row.
    if (star.width() > width)
        mark = star.scaled(width, qMax(1, star.height() * width / star.width()),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    mark = mark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&mark);
        // SourceIn replaces the colour and multiplies the tint by the alpha already there, so
        // transparent parts stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mark.rect(), QColor::fromRgba(tint));
    }
    ++store.tintedRenders;
    // The cache owns the new image and may drop it at once if it costs too much, so the caller
    // gets `mark` itself.
    store.tinted.insert(key, new QImage(mark), qMax<qsizetype>(1, mark.sizeInBytes()));
    return mark;
}

} // namespace

QImage BrandPictures::picture(const QString &name, QWidget *waiting)
{
    BrandStore &store = BrandStore::instance();
    store.request(name, waiting);
    return store.entry(name).picture;
}

bool BrandPictures::settled(const QString &name)
{
    return BrandStore::instance().entry(name).settled;
}

void BrandPictures::preload()
{
    for (const QString &name : {kStar, kBackdrop})
        BrandStore::instance().request(name, nullptr);
}

int BrandPictures::decodes(const QString &name)
{
    return BrandStore::instance().entry(name).decodes;
}

BrandMark::BrandMark(double logicalSize, QWidget *parent) : QWidget(parent), m_size(logicalSize)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    BrandPictures::picture(kStar, this);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

int BrandMark::decodeWidth(double logicalSize, double devicePixelRatio)
{
    // 48 at a ratio of 1.5 gives 72; 200 at a ratio of 2 gives 400, cut to 320.
    return std::clamp(int(std::lround(devicePixelRatio * logicalSize)), 1, 320);
}

int BrandMark::renders()
{
    return BrandStore::instance().tintedRenders;
}

QSize BrandMark::sizeHint() const
{
    return UiScale::size(m_size, m_size);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    const int width = decodeWidth(m_size * UiScale::factor(), devicePixelRatioF());
    const QRgb tint = AppearanceContext::palette(this).onSurface;
    if (m_tinted.isNull() || m_width != width || m_tint != tint) {
        const QImage star = BrandPictures::picture(kStar, this);
        // Nothing is drawn yet; picture() has put this widget on the waiting list if the decoding
        // still runs.
        if (star.isNull())
            return;
        m_tinted = tintedMark(star, width, tint);
        m_width = width;
        m_tint = tint;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_tinted);
}

BrandBackground::BrandBackground(QWidget *parent) : QWidget(parent)
{
    BrandPictures::picture(kBackdrop, this);
}

void BrandBackground::paintEvent(QPaintEvent *)
{
    const color::ColorScheme scheme = AppearanceContext::palette(this);
    const QColor surface = QColor::fromRgba(scheme.surface);
    QPainter p(this);
    p.fillRect(rect(), surface);
    const double ratio = devicePixelRatioF();
    // Rounded up so that a fractional ratio leaves no bare edge: 401 px at 1.25 is 501.25, hence
    // 502.
    const QSize device(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_cover.isNull() || m_coverSize != device || m_coverRatio != ratio) {
        const QImage picture = BrandPictures::picture(kBackdrop, this);
        if (!picture.isNull() && !device.isEmpty()) {
            // Scaled to cover the box, centred; drawn once for this size, then copied.
            m_cover = QImage(device, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the painter below works in logical pixels, as width() and
            // height() do.
            m_cover.setDevicePixelRatio(ratio);
            m_cover.fill(Qt::transparent);
            const QSizeF pic = picture.size();
            // The larger ratio covers the box: a 1000 x 1000 picture in a 400 x 800 widget is
            // scaled by 0.8 to 800 x 800 and starts at x = -200, losing 200 px on either side.
            const double scale = std::max(width() / pic.width(), height() / pic.height());
            const QSizeF drawn = pic * scale;
            const QRectF target(
                QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
            QPainter cover(&m_cover);
            cover.setRenderHint(QPainter::SmoothPixmapTransform);
            cover.drawImage(target, picture);
            m_coverSize = device;
            m_coverRatio = ratio;
            ++m_renders;
        }
    }
    if (!m_cover.isNull() && m_coverSize == device)
        p.drawImage(QPointF(0, 0), m_cover);
    QColor veil = surface;
    veil.setAlphaF(veilOpacity(scheme.dark));
    p.fillRect(rect(), veil);
}

} // namespace corvel
