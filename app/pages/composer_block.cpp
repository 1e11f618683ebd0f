/*
 * Lays out the captions and the web-search button above the composer and keeps that button in step
 * with the typed text. ComposerBlock::setProps wraps the owner's onTextChanged, so each edit first
 * updates the block's stored text and the button, then reaches the owner. Whether a search can be
 * sent is judged from the text in the field, both when enabling the button and when it is clicked.
 */
#include "app/pages/composer_block.h"

#include "app/core/translation.h"
#include "app/core/white_space.h"
#include "app/pages/icon_text_button.h"
#include "app/ui/appearance_context.h"
#include "app/ui/flow_layout.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

LimitCaption::LimitCaption(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size hint depends on the zoom, so the layout has to ask for it again; a repaint alone
    // would keep the old size.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void LimitCaption::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize LimitCaption::sizeHint() const
{
    const QFontMetrics metrics(UiScale::font(TextStyle::labelMedium));
    // The width is the text plus 1 and a scaled padding: where px(20) is 20, a text 60 wide asks
    // for 81.
    return {metrics.horizontalAdvance(m_text) + 1 + UiScale::px(20),
            metrics.height() + UiScale::px(8)};
}

void LimitCaption::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(s.surfaceContainer));
    // A radius of half the height makes the ends full semicircles at each zoom.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(QColor::fromRgba(s.onSurfaceVariant));
    p.setFont(UiScale::font(TextStyle::labelMedium));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

bool webSearchEnabled(bool allowed, const QString &text)
{
    // Text of white space alone counts as empty: "  " gives false even when allowed is true.
    return allowed && !trimWhiteSpace(text).isEmpty();
}

ComposerBlock::ComposerBlock(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_items = new QWidget(this);
    m_flow = new FlowLayout(m_items);
    m_context = new LimitCaption(m_items);
    m_limit = new LimitCaption(m_items);
    m_webSearch =
        new IconTextButton(QStringLiteral("globe"), QStringLiteral("Поиск в интернете"), m_items);
    m_flow->addWidget(m_context);
    m_flow->addWidget(m_limit);
    m_flow->addWidget(m_webSearch);
    column->addWidget(m_items);
    m_composer = new Composer(this);
    column->addWidget(m_composer);
    connect(m_webSearch, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onWebSearch &&
            webSearchEnabled(m_props.data.webSearchAllowed, m_composer->field()->text()))
            m_props.actions.onWebSearch();
    });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ComposerBlock::applyMetrics);
    applyMetrics();
    setProps({});
}

void ComposerBlock::applyMetrics()
{
    m_flow->setSpacings(UiScale::px(6), UiScale::px(4));
    static_cast<QVBoxLayout *>(layout())->setSpacing(UiScale::px(6));
    m_flow->invalidate();
}

void ComposerBlock::setProps(ComposerBlockProps props)
{
    m_props.actions = std::move(props.actions);
    // The block follows every edit, so the web search enables itself as the user types.
    ComposerProps composer{props.data.composer, m_props.actions.composer};
    composer.actions.onTextChanged =
        [this, forward = m_props.actions.composer.onTextChanged](const QString &text) {
            // Recording the edit keeps m_props current, so an owner that sends the same text back
            // passes the equality check below.
            m_props.data.composer.text = text;
            updateWebSearch();
            if (forward)
                forward(text);
        };
    m_composer->setProps(std::move(composer));
    if (m_initialised && props.data == m_props.data) {
        // Equal data can still come with onWebSearch added or removed, which changes whether the
        // button is enabled.
        updateWebSearch();
        return;
    }
    m_initialised = true;
    m_props.data = std::move(props.data);
    retranslate();
    m_context->setVisible(m_props.data.limits.has_value());
    m_limit->setVisible(m_props.data.limits.has_value());
    updateWebSearch();
}

void ComposerBlock::retranslate()
{
    // Without limits the captions keep their last text; setProps hides them.
    if (const auto &limits = m_props.data.limits) {
        m_context->setText(TranslationContext::tr("Контекст") + u' ' +
                           QString::number(limits->context));
        m_limit->setText(TranslationContext::tr("Лимит ответа") + u' ' +
                         QString::number(limits->outputLimit));
    }
}

void ComposerBlock::updateWebSearch()
{
    m_webSearch->setEnabled(
        bool(m_props.actions.onWebSearch) &&
        webSearchEnabled(m_props.data.webSearchAllowed, m_composer->field()->text()));
}

void ComposerBlock::changeEvent(QEvent *event)
{
    // The captions join a translated word with a number, so they are composed again when the
    // language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace corvel
