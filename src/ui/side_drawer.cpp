/*
 * Slides a panel in from the right edge of a page (the left in right-to-left layouts) over a
 * dimmed cover of the whole page. shown_ runs from 0 to 1 and drives both the panel's position and
 * the dimming. open() and close() restart the animation from the current shown_, so reversing
 * mid-slide continues from where the panel is. At the end of the slide, the drawer hides itself
 * and emits closed, or emits opened.
 */
#include "ui/side_drawer.h"
#include "ui/app_theme.h"
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

SideDrawer::SideDrawer(QWidget *page) : QWidget(page) {
    setObjectName(QStringLiteral("sideDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("sideDrawerPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("QWidget#sideDrawerPanel { background: %1; }").arg(AppTheme::lightTheme().card.name()));
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(panel_);
    scroll_->setObjectName(QStringLiteral("sideDrawerScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_);
    slide_.setParent(this);  // a child, so a look over the window finds it moving
    slide_.setDuration(slideMs);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the progress, moves the panel and repaints the dimming.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shown_ = v.toDouble();
        place();
        update();
    });
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        // The open_ flag, not the final value, decides which signal to emit, since finished fires
        // for whichever direction ran last.
        if (!open_) {
            hide();
            emit closed();
        } else {
            emit opened();
        }
    });
    // The filter is installed once here; resizes are acted on only while the drawer is visible.
    page->installEventFilter(this);
    hide();
}

void SideDrawer::setContent(QWidget *content) {
    // An existing object name is kept; a default is given only when the name is empty.
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("sideDrawerContent") : content->objectName());
    scroll_->setWidget(content);
}

void SideDrawer::setWidthFraction(double fraction) {
    // Clamped to 0.1–1, so the panel is at least a tenth of the window before the 280-pixel
    // minimum applies.
    fraction_ = qBound(0.1, fraction, 1.0);
    place();
}

QRect SideDrawer::panelRect(double shown) const {
    // Example: a 1200-wide window at 0.3 gives 360; an 800-wide one gives 240, raised to 280. The
    // result is then capped at the drawer's own width. At shown 0.5 with width 360, the offset is
    // 180, so half the panel is visible.
    const int w = qMax(280, int(window()->width() * fraction_));
    const int width = qMin(w, this->width());
    const int offset = int((1.0 - shown) * width);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right-to-left slides in from the left by moving x below 0; left-to-right pushes it past the
    // right edge.
    const int x = rtl ? -offset : this->width() - width + offset;
    return QRect(x, 0, width, height());
}

void SideDrawer::place() {
    if (QWidget *page = parentWidget()) setGeometry(page->rect());
    panel_->setGeometry(panelRect(shown_));
}

void SideDrawer::open() {
    if (open_) return;
    open_ = true;
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    slide_.stop();
    // Starts from the current progress, so a drawer reopened while closing moves on without a
    // jump.
    slide_.setStartValue(shown_);
    slide_.setEndValue(1.0);
    slide_.start();
}

void SideDrawer::close() {
    if (!open_) return;
    open_ = false;
    slide_.stop();
    slide_.setStartValue(shown_);
    slide_.setEndValue(0.0);
    slide_.start();
}

bool SideDrawer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void SideDrawer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Dimming alpha is 110 times shown_, from none when closed to 110 when fully open.
    p.fillRect(rect(), QColor(0, 0, 0, int(110 * shown_)));
    // a soft edge where the panel meets the page
    const QRect r = panel_->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 1; i <= 8; ++i) {
        // Eight lines fade outward from the panel edge, with alpha 27 at i = 1 down to 6 at i = 8,
        // each scaled by shown_.
        p.setPen(QColor(0, 0, 0, int((30 - 3 * i) * shown_)));
        const int x = rtl ? r.right() + i : r.left() - i;
        p.drawLine(x, 0, x, height());
    }
}

void SideDrawer::mousePressEvent(QMouseEvent *event) {
    // A press beside the panel starts closing; the event is then passed on to the base class
    // either way.
    if (!panel_->geometry().contains(event->position().toPoint())) close();
    QWidget::mousePressEvent(event);
}

void SideDrawer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
#include "moc_side_drawer.cpp"
