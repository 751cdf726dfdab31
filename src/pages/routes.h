#pragma once
#include "ui/navigator.h"
#include <QStringList>

// The named routes of the application: exactly the 27 names below, each with
// the builder of its screen. Screens that are not built yet show a labelled
// placeholder page.
//
// To put a finished screen on its route, change its one line in routes.cpp,
// e.g.   {"/login", screen<LoginScreen>()},
// (screens that read an argument take it in their constructor:
//        {"/sale", [](const RouteArgument &a) { return new Sales(a.number().value_or(0)); }},
// or read it later with Navigator::argumentOf(this)), or register it at run
// time with Routes::registerScreen("/login", factory).
namespace Routes {
// The table, in its fixed order.
RouteTable generateRoute();
// The 27 names, in table order.
const QStringList &names();
// Puts another builder on one of the 27 routes (an unknown name is refused
// and logged). An empty factory restores the table's own builder.
bool registerScreen(const QString &name, ScreenFactory factory);
// Drops every builder registered at run time.
void clearRegisteredScreens();
// The translation key of a route's title (placeholder pages show it).
QString titleKey(const QString &name);

// A builder for a screen made without arguments.
template <class T>
ScreenFactory screen() {
    return [](const RouteArgument &) -> QWidget * { return new T(); };
}
// The labelled stand-in of a screen that a later version brings.
ScreenFactory placeholder(const QString &routeName);
}  // namespace Routes
