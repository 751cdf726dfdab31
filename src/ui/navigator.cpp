/*
 * A stack of named pages kept in step with the QStackedWidget it is. Each push builds the screen
 * first through the route table, and returns false before touching the stack when no screen comes
 * back. place() then appends the page, makes it current, gives it the focus and emits
 * routeChanged. discard() erases a page, then hides its widget and calls deleteLater() on it. The
 * static lookups climb a widget's parent chain to its navigator and to the page that holds it.
 * When the session expires, a snackbar asks for a new sign-in unless the navigator is hidden or on
 * /login.
 */
#include "ui/navigator.h"
#include "ui/accessible_naming.h"
#include "apis/session_watch.h"
#include "locale/my_localizations.h"
#include "ui/custom_snackbar.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNav, "tillvoro.navigator")

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    AccessibleNaming::install();
    // The server refused the stored token: the cashier is told to sign in
    // again; the pages and what they hold stay as they are.
    connect(&SessionWatch::instance(), &SessionWatch::expired, this, [this] {
        // The sign-in itself says what went wrong there.
        if (!isVisible() || currentRouteName() == QLatin1String("/login")) return;
        // It stands for the "saved, not sent" notices of the sends it stopped.
        CustomSnackbarManager::show(this, translate(QStringLiteral("session_expired")), true, NoticeTopic::SessionEnded);
    });
}

void Navigator::setRoutes(RouteTable table) { routes_ = std::move(table); }

bool Navigator::hasRoute(const QString &name) const {
    // A linear search. With duplicate names, build() takes the first entry.
    for (const auto &r : routes_)
        if (r.name == name) return true;
    return false;
}

QWidget *Navigator::build(const QString &name, const RouteArgument &argument) {
    for (const auto &r : routes_) {
        if (r.name != name) continue;
        // An entry without a builder counts as a builder that returned nothing.
        QWidget *w = r.builder ? r.builder(argument) : nullptr;
        if (!w) qCWarning(lcNav).noquote() << "route" << name << "built no screen";
        return w;
    }
    qCWarning(lcNav).noquote() << "no route named" << name;
    return nullptr;
}

void Navigator::place(Page page) {
    QWidget *w = page.widget;
    w->setProperty("tillvoroRoute", page.name);
    stack_.push_back(std::move(page));
    addWidget(w);
    setCurrentWidget(w);
    w->setFocus();
    emit routeChanged(stack_.back().name);
}

void Navigator::discard(int index) {
    // A copy is taken because erase() destroys the element. The QPointer is null when the widget
    // is already gone, and deleteLater() lets a page be discarded from one of its own slots.
    Page page = stack_[size_t(index)];
    stack_.erase(stack_.begin() + index);
    if (page.widget) {
        removeWidget(page.widget);
        page.widget->hide();
        page.widget->deleteLater();
    }
}

bool Navigator::pushNamed(const QString &name, const RouteArgument &argument) {
    QWidget *w = build(name, argument);
    if (!w) return false;
    place(Page{name, argument, w});
    return true;
}

bool Navigator::pushReplacementNamed(const QString &name, const RouteArgument &argument) {
    QWidget *w = build(name, argument);
    if (!w) return false;
    // The replaced page leaves before the new one shows, so that the new page
    // sees the stack it will live in.
    if (depth() > 0) discard(depth() - 1);
    place(Page{name, argument, w});
    return true;
}

bool Navigator::pushNamedAndRemoveUntil(const QString &name, const QString &until, const RouteArgument &argument) {
    QWidget *w = build(name, argument);
    if (!w) return false;
    // Example: the stack home, list, edit with until "list" stops at keep 2, so only edit goes and
    // the new page sits over list. With no page named until, keep falls to 0 and every page goes.
    int keep = depth();  // pages [0, keep) stay
    while (keep > 0 && stack_[size_t(keep - 1)].name != until) --keep;
    for (int i = depth() - 1; i >= keep; --i) discard(i);
    place(Page{name, argument, w});
    return true;
}

bool Navigator::startOver(const QString &name, const QString &base, const RouteArgument &argument) {
    int lowest = -1;
    for (int i = 0; i < depth() && lowest < 0; ++i)
        if (stack_[size_t(i)].name == base) lowest = i;
    if (name != base && lowest < 0) {
        // No page of base below: it becomes the only page, the route goes over it.
        QWidget *first = build(base, {});
        // If base cannot be built, the return comes before any page is discarded.
        if (!first) return false;
        for (int i = depth() - 1; i >= 0; --i) discard(i);
        place(Page{base, {}, first});
        lowest = 0;
    }
    QWidget *w = build(name, argument);
    if (!w) return false;
    // Example: the stack home, sale, pay with startOver("sale", "home") keeps home (keep 1) and
    // ends as home, sale. When name equals base, no page is kept.
    const int keep = name == base ? 0 : lowest + 1;  // pages [0, keep) stay
    for (int i = depth() - 1; i >= keep; --i) discard(i);
    place(Page{name, argument, w});
    return true;
}

void Navigator::pushPage(QWidget *page, const RouteArgument &argument) {
    if (!page) return;
    place(Page{QString(), argument, page});
}

bool Navigator::pop() {
    if (depth() <= 1) return false;
    discard(depth() - 1);
    // Removing the current widget leaves the choice of the next current page to the stacked
    // widget, so the new top is made current here.
    setCurrentWidget(stack_.back().widget);
    emit routeChanged(stack_.back().name);
    return true;
}

void Navigator::popUntil(const QString &name) {
    while (depth() > 1 && stack_.back().name != name) discard(depth() - 1);
    if (!stack_.empty()) {
        setCurrentWidget(stack_.back().widget);
        emit routeChanged(stack_.back().name);
    }
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto &p : stack_) names << p.name;
    return names;
}

QString Navigator::currentRouteName() const { return stack_.empty() ? QString() : stack_.back().name; }
QWidget *Navigator::currentPage() const { return stack_.empty() ? nullptr : stack_.back().widget.data(); }
QWidget *Navigator::pageAt(int index) const {
    return index >= 0 && index < depth() ? stack_[size_t(index)].widget.data() : nullptr;
}

Navigator *Navigator::of(const QWidget *widget) {
    // The search starts at the parent, so a navigator passed in finds the one around it, not
    // itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(w)) return n;
    return nullptr;
}

const Navigator::Page *Navigator::pageOf(const QWidget *widget) const {
    // The widget itself is checked first and then each ancestor, so the innermost page wins.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        for (const auto &p : stack_)
            if (p.widget == w) return &p;
    return nullptr;
}

RouteArgument Navigator::argumentOf(const QWidget *widget) {
    const Navigator *n = of(widget);
    const Page *p = n ? n->pageOf(widget) : nullptr;
    return p ? p->argument : RouteArgument();
}

QString Navigator::routeNameOf(const QWidget *widget) {
    const Navigator *n = of(widget);
    const Page *p = n ? n->pageOf(widget) : nullptr;
    return p ? p->name : QString();
}
#include "moc_navigator.cpp"
