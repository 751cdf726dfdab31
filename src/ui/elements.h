#pragma once
#include "ui/navigator.h"
#include <QPushButton>
#include <QWidget>

// The bar at the bottom of the stored-cart screens: one white button that
// opens the next step ("/customer" from the cart, "/checkout" from the
// customer step) with the sale's arguments; the current screen stays below.
QWidget *cartBottomBar(const QString &routeName, const QString &label, QWidget *context,
                       const RouteArgument &arguments);
QPushButton *bottomBarMenu(QWidget *context, const QString &routeName, const QString &label,
                           const RouteArgument &arguments);
