#include "ui/elements.h"
#include "ui/app_theme.h"
#include <QHBoxLayout>

namespace {
const QColor kBarColor(0x3C, 0x62, 0x55);
}

QPushButton *bottomBarMenu(QWidget *context, const QString &routeName, const QString &label,
                           const RouteArgument &arguments) {
    auto *button = new QPushButton(label, context);
    button->setObjectName(QStringLiteral("bottomBarMenu"));
    button->setCursor(Qt::PointingHandCursor);
    const TextStyle style = AppTheme::getTextStyle(AppTheme::lightTheme().textTheme.bodyLarge, kBarColor);
    button->setFont(style.font());
    // The label sits 4 pixels in from the button's left edge.
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: none;"
                                         " border-radius: 4px; padding: 8px 20px 8px 4px; }"
                                         "QPushButton:hover { background: #EEF3F1; }")
                              .arg(kBarColor.name()));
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
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, kBarColor);
    bar->setPalette(p);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 6, 0, 6);
    row->addStretch(1);
    row->addWidget(bottomBarMenu(context, routeName, label, arguments));
    row->addStretch(1);
    return bar;
}
