/*
 * Builds the bottom band of the cart screens: a 55-pixel band in a fixed colour, with one centred,
 * outlined button that pushes a named route with its arguments on the Navigator found from the
 * context widget.
 */
#include "ui/elements.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include <QApplication>
#include <QHBoxLayout>

namespace {
// The band's background, set as the palette's Window colour.
const QColor kBarColor(0x3C, 0x62, 0x55);
}

QPushButton *bottomBarMenu(QWidget *context, const QString &routeName, const QString &label,
                           const RouteArgument &arguments) {
    auto *button = new QPushButton(label, context);
    button->setObjectName(QStringLiteral("bottomBarMenu"));
    button->setCursor(Qt::PointingHandCursor);
    const TextStyle style = AppTheme::getTextStyle(AppTheme::lightTheme().textTheme.bodyLarge, Qt::white, 16, 700);
    button->setFont(style.font());
    // The band's own action: white text on the band, a light outline, wide
    // enough to read as the way on.
    button->setMinimumWidth(280);
    // The chevron points the way on: right in a left-to-right window, left in a right-to-left one.
    button->setIcon(AppIcons::icon(QApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron_left")
                                                                                      : QStringLiteral("chevron_right"),
                                   Qt::white));
    // The reversed layout direction puts the icon after the text, on the side the chevron points
    // to.
    button->setLayoutDirection(QApplication::layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,26); color: white;"
                                         " border: 1.5px solid rgba(255,255,255,150); border-radius: 8px;"
                                         " padding: 6px 24px; }"
                                         "QPushButton:hover { background: rgba(255,255,255,56); }"));
    // The context may be deleted before a click; the Navigator is then looked up from the button
    // itself.
    QPointer<QWidget> owner(context);
    QObject::connect(button, &QPushButton::clicked, button, [owner, button, routeName, arguments] {
        Navigator *n = Navigator::of(owner ? owner.data() : button);
        if (!n) n = Navigator::of(button);
        if (n) n->pushNamed(routeName, arguments);
    });
    return button;
}

QWidget *cartBottomBar(const QString &routeName, const QString &label, QWidget *context,
                       const RouteArgument &arguments) {
    auto *bar = new QWidget(context);
    bar->setObjectName(QStringLiteral("cartBottomBar"));
    bar->setFixedHeight(55);
    // A plain QWidget paints its palette's Window colour only with autoFillBackground on.
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, kBarColor);
    bar->setPalette(p);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 6, 0, 6);
    // The stretches on both sides centre the button in the band.
    row->addStretch(1);
    row->addWidget(bottomBarMenu(context, routeName, label, arguments));
    row->addStretch(1);
    return bar;
}
