#pragma once
#include "ui/navigator.h"
#include <QStringList>

// The named routes of the application: exactly the 27 names below, each with
// the builder of its screen.
//
// A route's screen is its one line in routes.cpp,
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

// A builder for a screen made without arguments.
template <class T>
ScreenFactory screen() {
    return [](const RouteArgument &) -> QWidget * { return new T(); };
}
}  // namespace Routes
