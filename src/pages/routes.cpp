/*
 * Keeps the application's named route table and lets individual builders be replaced at run time.
 * table() rebuilds the fixed name/builder list on each call. generateRoute() copies that list and
 * swaps in any builder held under the same name in the registered() override map. registerScreen
 * accepts only names already in the table, so overrides can replace builders but never add routes.
 * clearRegisteredScreens empties the map, after which generateRoute returns the table's own
 * builders. An override affects only tables produced by later generateRoute calls.
 */
#include "pages/routes.h"
#include "pages/brands/brands_screen.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/contacts/contacts.h"
#include "pages/follow_up/follow_up.h"
#include "pages/cart/cart_page.h"
#include "pages/contact_payment/contact_payment.h"
#include "pages/customer/customer_page.h"
#include "pages/expenses/expense.h"
#include "pages/home/alternate_home_screen.h"
#include "pages/field_force/field_force.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "pages/notifications/notify.h"
#include "pages/on_boarding/on_boarding_screen.h"
#include "pages/product_stock_report/product_stock_report_screen.h"
#include "pages/products/products.h"
#include "pages/purchases/add_purchases_screen.h"
#include "pages/purchases/products_selection_screen.h"
#include "pages/purchases/purchase_checkout_screen.h"
#include "pages/purchases/purchases_screen.h"
#include "pages/profit_loss_report/profit_loss_report_screen.h"
#include "pages/report/report_screen.h"
#include "pages/sales/sales.h"
#include "pages/shipment/shipment.h"
#include "pages/splash.h"
#include "pages/units/units_screen.h"
#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRoutes, "tillvoro.routes")

namespace Routes {
namespace {
// A function-local static is built on first use, so registerScreen can be called from anywhere
// without depending on the initialisation order of other files.
QHash<QString, ScreenFactory> &registered() {
    static QHash<QString, ScreenFactory> r;
    return r;
}

// The route table. One line per route.
RouteTable table() {
    // Screens whose constructor takes the RouteArgument get explicit lambdas; screen<T>() fits
    // only argument-less constructors. "/ReportScreen" also needs a lambda because its constructor
    // requires a theme; it is always built with the light theme and ignores its argument.
    return {
        {"/splash", screen<Splash>()},
        {"/onBoarding", screen<OnBoardingScreen>()},
        {"/login", screen<LoginScreen>()},
        {"/home", screen<HomeScreen>()},
        {"/products", [](const RouteArgument &a) -> QWidget * { return new Products(a); }},
        {"/layout", screen<Layout>()},
        {"/Categories", screen<CategoryScreen>()},
        {"/BrandsScreen", screen<BrandsScreen>()},
        {"/notify", screen<NotificationScreen>()},
        {"/sale", [](const RouteArgument &a) -> QWidget * { return new Sales(a); }},
        {"/cart", [](const RouteArgument &a) -> QWidget * { return new CartPage(a); }},
        {"/customer", [](const RouteArgument &a) -> QWidget * { return new CustomerPage(a); }},
        {"/checkout", [](const RouteArgument &a) -> QWidget * { return new CheckoutScreen(a); }},
        {"/expense", screen<Expense>()},
        {"/contactPayment", screen<ContactPayment>()},
        {"/shipment", screen<Shipment>()},
        {"/leads", [](const RouteArgument &a) -> QWidget * { return new Contacts(a); }},
        {"/followUp", [](const RouteArgument &a) -> QWidget * { return new FollowUp(a); }},
        {"/fieldForce", screen<FieldForce>()},
        {"/purchases", screen<PurchasesScreen>()},
        {"/add_purchases", screen<AddPurchasesScreen>()},
        {"/products_selection", [](const RouteArgument &a) -> QWidget * { return new ProductsSelectionScreen(a); }},
        {"/purchase_checkout", [](const RouteArgument &a) -> QWidget * { return new PurchaseCheckoutScreen(a); }},
        {"/ReportScreen", [](const RouteArgument &) -> QWidget * { return new ReportScreen(AppTheme::lightTheme()); }},
        {"/ProfitLossReport", screen<ProfitLossReportScreen>()},
        {"/ProductStockReport", screen<ProductStockReportScreen>()},
        {"/UnitsScreen", screen<UnitsScreen>()},
    };
}
}  // namespace

RouteTable generateRoute() {
    RouteTable t = table();
    const auto &extra = registered();
    // Entries keep their table order and names; only the builder field changes. For example, an
    // override registered for "/login" replaces that one entry's builder and leaves the others
    // untouched.
    for (auto &entry : t) {
        auto it = extra.constFind(entry.name);
        if (it != extra.constEnd()) entry.builder = *it;
    }
    return t;
}

const QStringList &names() {
    // The list is computed once from a first table() call and cached. The table's names are fixed,
    // so the cache cannot go stale.
    static const QStringList n = [] {
        QStringList out;
        for (const auto &e : table()) out << e.name;
        return out;
    }();
    return n;
}

bool registerScreen(const QString &name, ScreenFactory factory) {
    // The check is an exact, case-sensitive match against the table names. For example, "/Login"
    // is refused: it is logged, false is returned and the override map is left unchanged.
    if (!names().contains(name)) {
        qCWarning(lcRoutes).noquote() << "not a route of the table:" << name;
        return false;
    }
    // An empty factory removes any override for the name, so generateRoute falls back to the
    // table's builder; both branches report success.
    if (factory) registered().insert(name, std::move(factory));
    else registered().remove(name);
    return true;
}

// Builders registered before this call disappear only from tables produced by later generateRoute
// calls.
void clearRegisteredScreens() { registered().clear(); }
}  // namespace Routes
