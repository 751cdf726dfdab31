#include "ui/choice_box.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include <QPainter>

ChoiceBox::ChoiceBox(QWidget *parent) : QComboBox(parent), arrow_(AppTheme::lightTheme().primary) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setStyleSheet(QStringLiteral(
        "ChoiceBox { background: white; color: #2B333D; border: 1px solid #DCE1E8; border-radius: 10px;"
        " padding: 6px 34px 6px 12px; font-size: 15px; }"
        "ChoiceBox:focus { border: 1.5px solid %1; }"
        "ChoiceBox:hover { border-color: #C3CBD6; }"
        "ChoiceBox::drop-down { border: none; width: 30px; }"
        "ChoiceBox::down-arrow { image: none; width: 0; height: 0; }"
        "ChoiceBox QAbstractItemView { background: white; color: #2B333D; border: 1px solid #DCE1E8;"
        " selection-background-color: #EEF1F5; selection-color: #2B333D; outline: none; }")
                      .arg(AppTheme::lightTheme().primary.name()));
}

void ChoiceBox::setArrowColor(const QColor &color) {
    arrow_ = color;
    update();
}

void ChoiceBox::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
}

void ChoiceBox::paintEvent(QPaintEvent *event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    const int s = 18;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect r(rtl ? 10 : width() - 10 - s, (height() - s) / 2, s, s);
    p.drawPixmap(r, AppIcons::pixmap(QStringLiteral("chevron_down"), s, arrow_, devicePixelRatioF()));
}
