/*
 * A drop-down drawn in the app's look. Its closed box gets one of two style sheets by tone:
 * translucent white on a primary-coloured bar, or a white bordered field. A chevron painted over
 * the base drawing replaces the style's own arrow, whose image both sheets set to none. The popup
 * list is forced to white with dark text and a tinted, primary-coloured selection. stylePopup and
 * keepPopupInWindow are static, so any combo box can use them. The constructor styles the popup
 * once, and showPopup emits aboutToOpen before opening, then pulls the shown list inside the
 * window.
 */
#include "ui/choice_box.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include <QWheelEvent>
#include <QAbstractItemView>
#include <QFrame>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// These match ThemeRoles::ink and ThemeRoles::fieldBorder.
const char *kChoiceText = "#2B333D";
const char *kBorder = "#DCE1E8";
const char *kTint = "#E8EDF4";
}  // namespace

ChoiceBox::ChoiceBox(QWidget *parent, Tone tone) : QComboBox(parent), tone_(tone) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    stylePopup(this);
    applyTone();
}

QString ChoiceBox::popupStyleSheet() {
    // The list is a child of the drop-down, so the drop-down's own colours
    // (white text on the app bar) would reach its entries: set them here.
    return QStringLiteral(
               "QAbstractItemView { background: white; color: %1; border: 1px solid %2; outline: none;"
               " selection-background-color: %3; selection-color: %4; padding: 2px 0; }"
               "QAbstractItemView::item { min-height: 34px; padding: 0 12px; color: %1; background: white; }"
               "QAbstractItemView::item:hover, QAbstractItemView::item:selected { background: %3; color: %4; }")
        .arg(QLatin1String(kChoiceText), QLatin1String(kBorder), QLatin1String(kTint), AppTheme::lightTheme().primary.name());
}

void ChoiceBox::stylePopup(QComboBox *box) {
    // The drop-down's own menu delegate paints with the drop-down's palette;
    // a styled delegate paints by the list's style sheet above.
    if (box->property("popupStyled").toBool()) return;
    // The property flag turns later calls on the same box into no-ops, so the delegate and style
    // sheets are not set twice.
    box->setProperty("popupStyled", true);
    // The delegate is parented to the box and goes with it.
    box->setItemDelegate(new QStyledItemDelegate(box));
    QAbstractItemView *list = box->view();
    list->setStyleSheet(popupStyleSheet());
    // The palette repeats the style sheet's colours for whatever is painted from the palette
    // rather than from the sheet.
    QPalette p = list->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Text, QColor(QLatin1String(kChoiceText)));
    p.setColor(QPalette::WindowText, QColor(QLatin1String(kChoiceText)));
    p.setColor(QPalette::Highlight, QColor(QLatin1String(kTint)));
    p.setColor(QPalette::HighlightedText, AppTheme::lightTheme().primary);
    list->setPalette(p);
    // The frame that holds the list: white, no shade of its own in a corner.
    if (QWidget *frame = list->parentWidget()) {
        frame->setPalette(p);
        frame->setAutoFillBackground(true);
        if (auto *f = qobject_cast<QFrame *>(frame)) f->setFrameShape(QFrame::NoFrame);
        frame->setStyleSheet(QStringLiteral("background: white; border: none;"));
    }
}

void ChoiceBox::setTone(Tone tone) {
    tone_ = tone;
    applyTone();
}

void ChoiceBox::applyTone() {
    const QColor primary = AppTheme::lightTheme().primary;
    // On the primary bar both the text and the chevron are white; otherwise the chevron takes the
    // primary colour.
    if (tone_ == Tone::OnPrimary) {
        arrow_ = Qt::white;
        setStyleSheet(QStringLiteral(
            "ChoiceBox { background: rgba(255,255,255,36); color: white; border: 1px solid rgba(255,255,255,70);"
            " border-radius: 18px; padding: 4px 34px 4px 14px; font-weight: 600; font-size: 14px; }"
            "ChoiceBox:hover { background: rgba(255,255,255,52); }"
            "ChoiceBox:focus { border: 1.5px solid rgba(255,255,255,160); }"
            "ChoiceBox::drop-down { border: none; width: 30px; }"
            "ChoiceBox::down-arrow { image: none; width: 0; height: 0; }"));
    } else {
        arrow_ = primary;
        setStyleSheet(QStringLiteral(
                          "ChoiceBox { background: white; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 34px 6px 12px; font-size: 15px; }"
                          "ChoiceBox:focus { border: 1.5px solid %1; }"
                          "ChoiceBox:hover { border-color: #C3CBD6; }"
                          "ChoiceBox:disabled { background: #F4F6F9; color: #8A94A6; }"
                          "ChoiceBox::drop-down { border: none; width: 30px; }"
                          "ChoiceBox::down-arrow { image: none; width: 0; height: 0; }")
                          .arg(primary.name(), QLatin1String(kChoiceText), QLatin1String(kBorder)));
    }
    // Repaints so the chevron shows in the new arrow colour at once.
    update();
}

void ChoiceBox::setArrowColor(const QColor &color) {
    arrow_ = color;
    update();
}

void ChoiceBox::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
    // The list only has its final place after the base class has shown it, so the clamp runs
    // afterwards.
    keepPopupInWindow(this);
}

void ChoiceBox::keepPopupInWindow(QComboBox *box) {
    // The toolkit keeps the list on the screen; it is kept inside the
    // window instead (shorter, and moved in, where it would pass an edge).
    QWidget *popup = box->view() ? box->view()->window() : nullptr;
    QWidget *top = box->window();
    // Nothing is done when there is no list, when it is not shown, or when it is itself the box's
    // window.
    if (!popup || popup == top || !popup->isVisible()) return;
    // For a window at global (100,100) of size 800x600, the inside spans x 100..899 and y
    // 100..699. A 300-tall list whose top is at 550 ends at 849, so it is moved up until its
    // bottom is 699 and its top is 400.
    const QRect inside(top->mapToGlobal(QPoint(0, 0)), top->size());
    QRect r = popup->geometry();
    // The list is shrunk first, so that each following move can always bring it fully inside.
    if (r.height() > inside.height()) r.setHeight(inside.height());
    if (r.width() > inside.width()) r.setWidth(inside.width());
    if (r.bottom() > inside.bottom()) r.moveBottom(inside.bottom());  // moved up, into the window
    if (r.top() < inside.top()) r.moveTop(inside.top());
    if (r.right() > inside.right()) r.moveRight(inside.right());
    if (r.left() < inside.left()) r.moveLeft(inside.left());
    if (r != popup->geometry()) popup->setGeometry(r);
}

// Ignored, so a wheel turned over the box scrolls its parent instead of changing the choice.
void ChoiceBox::wheelEvent(QWheelEvent *event) { event->ignore(); }

void ChoiceBox::paintEvent(QPaintEvent *event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    const int s = 18;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // An 18px chevron, 10px from the trailing edge and centred in height. In left-to-right, the
    // 34px right padding of the sheets leaves room for it (10 + 18 = 28).
    const QRect r(rtl ? 10 : width() - 10 - s, (height() - s) / 2, s, s);
    p.drawPixmap(r, AppIcons::pixmap(QStringLiteral("chevron_down"), s, arrow_, devicePixelRatioF()));
}
#include "moc_choice_box.cpp"
