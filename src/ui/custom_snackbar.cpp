/*
 * Keeps one queue of notices for the whole program and shows it as a column of sliding notice
 * boxes on a single window. show() applies the topic rules, appends to the queue, creates the
 * column on the context's window if there is none, and asks it to rebuild. rebuild() matches its
 * widgets to the queue by key: it drops those whose notice left and appends new ones. Each
 * AnimatedSnackbar slides in and starts a single-shot timer; on timeout or close it slides out,
 * then calls removeSnackbar(), which rebuilds the column or deletes it once the queue is empty.
 */
#include "ui/custom_snackbar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/toast.h"
#include "locale/my_localizations.h"
#include <QEvent>
#include <algorithm>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The state every call shares: the queue, oldest first; the column, held by QPointer so it reads
// null once deleted; and the next key. Keys start at 1 and only rise, so each queued notice has
// its own.
struct ManagerState {
    QList<SnackbarData> queue;
    QPointer<SnackbarColumn> overlay;
    quint64 nextKey = 1;
};
ManagerState &state() {
    static ManagerState s;
    return s;
}
// kTop and kRight place the column from the window's top and side edges, kGap is the space under
// each notice, and kMaxWidth caps the body's width.
constexpr int kTop = 40, kRight = 20, kGap = 10, kMaxWidth = 300;
}  // namespace

// ---- manager

void CustomSnackbarManager::show(QWidget *context, const QString &message, bool isError, NoticeTopic topic) {
    Notice notice = isError ? Notice::error(message) : Notice::success(message);
    show(context, notice.about(topic));
}

void CustomSnackbarManager::show(QWidget *context, const Notice &notice) {
    const QString &message = notice.text;
    const NoticeTopic topic = notice.topic;
    auto &s = state();
    const auto sessionUp = [&s] {
        return std::any_of(s.queue.begin(), s.queue.end(),
                           [](const SnackbarData &d) { return d.topic == NoticeTopic::SessionEnded; });
    };
    // While a session-ended notice is queued, later KeptHere and SessionEnded notices are dropped,
    // so the end of a session shows once.
    if ((topic == NoticeTopic::KeptHere || topic == NoticeTopic::SessionEnded) && sessionUp()) return;
    // A session-ended notice replaces any KeptHere notices still waiting.
    if (topic == NoticeTopic::SessionEnded)
        s.queue.removeIf([](const SnackbarData &d) { return d.topic == NoticeTopic::KeptHere; });
    // The key is taken before the increment: the first notice gets 1, the next 2.
    s.queue.append(SnackbarData{s.nextKey++, message, SnackbarAnimationType::slide, displayMs, notice.isError(), topic,
                                notice.kind});
    if (!s.overlay) {
        QWidget *window = context ? context->window() : nullptr;
        // Without a window the notice stays queued unshown; the next show() that has a window
        // creates the column, and its rebuild shows every queued notice.
        if (!window) return;
        s.overlay = new SnackbarColumn(window);
        // A window that closes takes its notices with it: none waits to show
        // in the next window (nor keeps saying a notice is on the screen).
        SnackbarColumn *made = s.overlay;
        QObject::connect(made, &QObject::destroyed, [made] {
            ManagerState &now = state();
            // The queue is cleared only when no newer column has replaced this one; a column
            // deleted after removeSnackbar() already cleared the queue leaves the next window's
            // notices alone.
            if (!now.overlay || now.overlay.data() == made) now.queue.clear();
        });
    }
    s.overlay->rebuild();
}

QList<SnackbarData> CustomSnackbarManager::snackbars() { return state().queue; }

QWidget *CustomSnackbarManager::overlay() { return state().overlay; }

void CustomSnackbarManager::removeSnackbar(quint64 key) {
    auto &s = state();
    s.queue.removeIf([key](const SnackbarData &d) { return d.key == key; });
    if (!s.overlay) return;
    // The column is deleted later because this runs from the finished signal of an animation that
    // belongs to one of its notices.
    if (s.queue.isEmpty()) {
        s.overlay->hide();
        s.overlay->deleteLater();
        s.overlay = nullptr;
    } else {
        s.overlay->rebuild();
    }
}

// ---- body

SnackbarBody::SnackbarBody(const QString &message, Notice::Kind kind, QWidget *parent)
    : QWidget(parent), kind_(kind) {
    // A default Notice is built only to read kindName() for this kind.
    Notice kindOnly;
    kindOnly.kind = kind;
    setObjectName(kindOnly.kindName() + QStringLiteral("Notice"));  // "errorNotice", "successNotice", ...
    // The widget paints no square background, so the rounded corners of paintEvent show what lies
    // beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaxWidth);
    const AppTheme::NoticeColors colors = AppTheme::noticeColors(kind);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("noticeIcon"));
    icon_->setPixmap(AppIcons::pixmap(AppTheme::noticeIcon(kind), 20, colors.accent, devicePixelRatioF()));
    label_ = new QLabel(message, this);
    label_->setObjectName(QStringLiteral("noticeText"));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.bodyMedium, colors.text, 14, 600, 0.15).applyTo(label_);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("noticeClose"));
    close_->setIcon(AppIcons::icon(QStringLiteral("close"), colors.text));
    close_->setIconSize({18, 18});
    close_->setAutoRaise(true);
    close_->setToolTip(safeTranslate(QStringLiteral("close"), QStringLiteral("Close")));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
    row->addWidget(close_, 0, Qt::AlignTop);
    // The shadow falls outside the body; AnimatedSnackbar leaves 8 pixels beside it and 6 below
    // for it.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 60));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(14);
    setGraphicsEffect(shadow);
}

void SnackbarBody::paintEvent(QPaintEvent *) {
    const AppTheme::NoticeColors colors = AppTheme::noticeColors(kind_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the 1-pixel border lies on pixel centres and is not clipped at
    // the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, colors.background);
    p.setPen(QPen(colors.border, 1));
    p.drawPath(path);
}

// ---- one animated notice

AnimatedSnackbar::AnimatedSnackbar(const SnackbarData &data, QWidget *parent)
    : QWidget(parent), key_(data.key) {
    setAttribute(Qt::WA_TranslucentBackground);
    // isError overrides the kind and makes the body an error.
    body_ = new SnackbarBody(data.message, data.isError ? Notice::Kind::Error : data.kind, this);
    // The animation drives the slide property from 1 (beyond the edge) to 0 (in place).
    animation_ = new QPropertyAnimation(this, "slide", this);
    animation_->setDuration(CustomSnackbarManager::slideInMs);
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(data.displayMs);
    connect(timer_, &QTimer::timeout, this, &AnimatedSnackbar::dismiss);
    connect(body_->closeButton(), &QToolButton::clicked, this, &AnimatedSnackbar::dismiss);
    // measure() must come first, because sizeHint() reads bodySize_.
    measure();
    setFixedSize(sizeHint());
    // The body is placed off the edge before the first paint, so it never flashes in its final
    // place.
    setSlide(1.0);
    animation_->start();
    // The timer starts together with the slide-in, so the 3000 ms include its 300 ms.
    timer_->start();
}

// Room for the shadow: a 300×60 body gives a 308×76 widget (60 + 10 gap + 6).
QSize AnimatedSnackbar::sizeHint() const { return {bodySize_.width() + 8, bodySize_.height() + kGap + 6}; }

void AnimatedSnackbar::measure() {
    // As wide as the message needs, at most 300; as high as the wrapped text.
    QLayout *row = body_->layout();
    const QMargins m = row->contentsMargins();
    // The width of the text on one line, plus the margins, the two spacings, the icon and the
    // close button. When the sum is above 300 the width is capped and the label wraps.
    const int natural = body_->label()->fontMetrics().horizontalAdvance(body_->label()->text()) + m.left() +
                        m.right() + 2 * row->spacing() + body_->icon()->sizeHint().width() +
                        body_->closeButton()->sizeHint().width() + 2;
    const int w = qMin(kMaxWidth, natural);
    // The height the layout needs at that width, but never less than the close button plus the top
    // and bottom margins.
    const int h = qMax(row->totalHeightForWidth(w), body_->closeButton()->sizeHint().height() + m.top() + m.bottom());
    bodySize_ = QSize(w, h);
}

void AnimatedSnackbar::resizeEvent(QResizeEvent *) { placeBody(); }

void AnimatedSnackbar::setSlide(qreal v) {
    slide_ = v;
    placeBody();
}

void AnimatedSnackbar::placeBody() {
    // At the outer edge of the column (its shadow's 8 pixels beside it),
    // sliding in from beyond that edge: the right one, the left one in a
    // right-to-left window.
    const int w = bodySize_.width();
    const int offset = qRound(slide_ * (w + 8));
    // With w = 300 the widget is 308 wide. Left to right, the body rests at x = 0 and at slide 1
    // sits at x = 308, just past the right edge. Right to left, it rests at x = 8 and at slide 1
    // sits at x = -300.
    const int x = isRightToLeft() ? 8 - offset : width() - 8 - w + offset;
    body_->setGeometry(x, 0, w, bodySize_.height());
}

void AnimatedSnackbar::dismiss() {
    // The timer and the close button may both fire; only the first call connects the finished
    // handler and starts the slide-out.
    if (dismissing_) return;
    dismissing_ = true;
    timer_->stop();
    animation_->stop();
    animation_->setDuration(CustomSnackbarManager::slideOutMs);
    // The slide-out starts from the current slide, so a notice closed during its slide-in does not
    // jump.
    animation_->setStartValue(slide_);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::InCubic);
    const quint64 key = key_;
    // The key is copied and the notice is watched, so a notice deleted before the slide ends
    // leaves the queue untouched.
    QPointer<AnimatedSnackbar> self(this);
    connect(animation_, &QPropertyAnimation::finished, this, [self, key] {
        if (self) CustomSnackbarManager::removeSnackbar(key);
    });
    animation_->start();
}

// ---- the column

SnackbarColumn::SnackbarColumn(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("snackbarColumn"));
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The column takes the size of its layout as notices come and go.
    column_->setSizeConstraint(QLayout::SetFixedSize);
    // The window's resizes and new children move the column or raise it again (eventFilter).
    window->installEventFilter(this);
    show();
    raise();
}

QList<AnimatedSnackbar *> SnackbarColumn::notices() const {
    QList<AnimatedSnackbar *> out;
    for (const auto &n : shown_)
        if (n) out << n;
    return out;
}

void SnackbarColumn::rebuild() {
    const auto queue = CustomSnackbarManager::snackbars();
    // drop the notices that left the queue
    for (auto &n : shown_) {
        if (!n) continue;
        const bool kept = std::any_of(queue.begin(), queue.end(), [&](const SnackbarData &d) { return d.key == n->key(); });
        if (!kept) {
            // The widget leaves the layout at once, so no space is kept for it until deleteLater
            // runs.
            column_->removeWidget(n);
            n->hide();
            n->deleteLater();
            n = nullptr;
        }
    }
    shown_.removeIf([](const QPointer<AnimatedSnackbar> &n) { return !n; });
    // add the new ones at the bottom, in queue order
    for (const SnackbarData &d : queue) {
        const bool present = std::any_of(shown_.begin(), shown_.end(), [&](const auto &n) { return n->key() == d.key; });
        if (present) continue;
        auto *n = new AnimatedSnackbar(d, this);
        shown_.append(n);
        column_->addWidget(n, 0, Qt::AlignRight);  // the left in a right-to-left window
        n->show();
    }
    // The layout is activated and the size adjusted before reposition(), because reposition()
    // computes x from width().
    column_->activate();
    adjustSize();
    reposition();
    raise();
}

void SnackbarColumn::reposition() {
    QWidget *w = parentWidget();
    if (!w) return;
    // At the window's edge where a line of text ends (the right one, the
    // left one in a right-to-left window), at the top or the nearest place
    // below that covers no field or button.
    const int x = w->isRightToLeft() ? kRight : w->width() - width() - kRight;
    const QRect top(QPoint(x, kTop), size());
    move(Toast::freePlace(w, top, 8, this));
}

bool SnackbarColumn::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        reposition();
        // The raise is deferred to the next pass of the event loop, so that it comes after the new
        // child has been set up and the column stays above it.
        if (event->type() == QEvent::ChildAdded) QTimer::singleShot(0, this, [this] { raise(); });
    }
    return QWidget::eventFilter(watched, event);
}
#include "moc_custom_snackbar.cpp"
