#pragma once
#include "json.h"
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>
#include <vector>

// The one argument a route carries: none, a string-keyed map (Json), a whole
// number (the tab of "/sale") or a record such as PurchasesParameters.
class RouteArgument {
public:
    RouteArgument() = default;
    RouteArgument(Json map) : value_(std::move(map)) {}
    RouteArgument(int number) : value_(number) {}
    template <class T>
    static RouteArgument of(T value) {
        RouteArgument a;
        a.value_ = std::move(value);
        return a;
    }

    bool isNone() const { return !value_.has_value(); }
    // The map, when the argument is one.
    const Json *json() const { return std::any_cast<Json>(&value_); }
    // The whole number, when the argument is one.
    std::optional<int> number() const {
        if (auto n = std::any_cast<int>(&value_)) return *n;
        return std::nullopt;
    }
    // The record of type T, when the argument is one.
    template <class T>
    const T *as() const { return std::any_cast<T>(&value_); }

private:
    std::any value_;
};

// Builds the screen of a route; the argument is the one the navigation passed.
using ScreenFactory = std::function<QWidget *(const RouteArgument &)>;

struct RouteEntry {
    QString name;
    ScreenFactory builder;
};
using RouteTable = std::vector<RouteEntry>;

// Named-route navigation over a stack of full-window pages. Pages below the
// top keep their state; a popped or removed page is deleted.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    void setRoutes(RouteTable table);
    const RouteTable &routes() const { return routes_; }
    bool hasRoute(const QString &name) const;

    // Each returns false and changes nothing when the name is not a route
    // (the attempt is logged).
    bool pushNamed(const QString &name, const RouteArgument &argument = {});
    bool pushReplacementNamed(const QString &name, const RouteArgument &argument = {});
    // Pushes the route, then removes every page below it down to the page of
    // the route named until (all of them when none has that name).
    bool pushNamedAndRemoveUntil(const QString &name, const QString &until, const RouteArgument &argument = {});
    // A finished task starts the next one on the route: every page above the
    // lowest page of the route named base goes and the route is pushed over
    // it, so its back arrow leads to base. Without such a page base is opened
    // first as the only page. The route base itself replaces every page.
    bool startOver(const QString &name, const QString &base, const RouteArgument &argument = {});
    // A page without a route name (the POS screen, forms opened with a record).
    void pushPage(QWidget *page, const RouteArgument &argument = {});
    // Removes the top page; the last page is never removed. False when nothing was popped.
    bool pop();
    // Pops until the top page is the route of that name (or only one page is left).
    void popUntil(const QString &name);

    int depth() const { return int(stack_.size()); }
    // Route names from the bottom of the stack to its top ("" for unnamed pages).
    QStringList routeNames() const;
    QString currentRouteName() const;
    QWidget *currentPage() const;
    QWidget *pageAt(int index) const;

    // The navigator that shows a widget (its nearest ancestor navigator).
    static Navigator *of(const QWidget *widget);
    // The argument of the route whose page holds the widget.
    static RouteArgument argumentOf(const QWidget *widget);
    static QString routeNameOf(const QWidget *widget);

signals:
    void routeChanged(const QString &name);

private:
    struct Page {
        QString name;
        RouteArgument argument;
        QPointer<QWidget> widget;
    };
    QWidget *build(const QString &name, const RouteArgument &argument);
    void place(Page page);
    void discard(int index);
    const Page *pageOf(const QWidget *widget) const;

    RouteTable routes_;
    std::vector<Page> stack_;
};
