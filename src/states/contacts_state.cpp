/*
 * Runs the contacts screen's three server lists. Each tab owns a linked PagedLoader that gets its
 * pages from readPage, and a LoadStatus that follows that loader; the first tab's status is the
 * holder's own status(). Every tab change, search or sort builds a first-page address from the
 * current filter fields and reloads only the tab concerned. close() ends the holder, each loader
 * and the new customer draft together.
 */
#include "states/contacts_state.h"
#include "locale/my_localizations.h"
#include "apis/api.h"
#include "states/customer_cubit.h"
#include <QPointer>
#include <QUrl>

namespace {
// Leads use the CRM leads path; customers and suppliers share the contacts path and differ only by
// the "type" query pair.
QString listPath(int tab) { return tab == ContactsState::Leads ? QStringLiteral("/crm/leads?") : QStringLiteral("/contactapi?"); }
}  // namespace

ContactsState::ContactsState(QObject *parent) : StateHolder(parent), newCustomer_(new NewCustomerDraft(this)) {
    for (int tab = 0; tab < tabCount; ++tab)
        lists_[size_t(tab)] =
            PagedLoader::linked([this, tab](const PagedLoader::Request &r) { return readPage(tab, r); }, this);
    for (int tab = 0; tab < tabCount; ++tab) {
        PagedLoader *loader = lists_[size_t(tab)];
        // The first tab's is the holder's own status().
        LoadStatus *status = tab == 0 ? StateHolder::status() : new LoadStatus(this);
        status->follow(loader);
        // A retry from a tab's failed view asks only that tab's loader again.
        status->setRetry([loader] { loader->retry(); });
        statuses_[size_t(tab)] = status;
    }
}

ContactsState::~ContactsState() { close(); }

void ContactsState::close() {
    StateHolder::close();
    for (PagedLoader *l : lists_) l->close();
    newCustomer_->close();
}

// Example: Suppliers gives baseUrl + apiUrl + "/contactapi?type=supplier&per_page=10", and Leads
// gives "/crm/leads?per_page=10"; search and sort are never included.
QString ContactsState::initialAddress(int tab) {
    Api api;
    QString query = QStringLiteral("per_page=10");
    if (tab == Customers) query = QStringLiteral("type=customer&per_page=10");
    if (tab == Suppliers) query = QStringLiteral("type=supplier&per_page=10");
    return api.baseUrl + api.apiUrl + listPath(tab) + query;
}

QString ContactsState::encodeComponent(const QString &text) {
    // Unreserved characters stay; the space is kept by the encoding and then
    // written as "+".
    QByteArray out = QUrl::toPercentEncoding(text, " ");
    // Example: "a b&c" becomes "a%20"-free "a+b%26c", because the space was excluded from encoding
    // and is only turned into "+" here.
    out.replace(' ', '+');
    return QString::fromLatin1(out);
}

QString ContactsState::getUrl() const { return addressFor(currentTab_); }

// The pairs always come in this order: type, the same search text under four keys, per_page, then
// order_by and direction only while sort is on. Example: Customers, search "ann", sort on
// descending:
// "?type=customer&name=ann&biz_name=ann&mobile_num=ann&contact_id=ann&per_page=10&order_by=name&direction=desc".
QString ContactsState::addressFor(int tab) const {
    Api api;
    QList<QPair<QString, QString>> query;
    if (tab == Customers) query.append({QStringLiteral("type"), QStringLiteral("customer")});
    if (tab == Suppliers) query.append({QStringLiteral("type"), QStringLiteral("supplier")});
    if (!searchText_.isEmpty())
        for (const char *key : {"name", "biz_name", "mobile_num", "contact_id"}) query.append({QString::fromLatin1(key), searchText_});
    query.append({QStringLiteral("per_page"), QStringLiteral("10")});
    if (sortOn_) {
        query.append({QStringLiteral("order_by"), orderBy_});
        query.append({QStringLiteral("direction"), direction_});
    }
    QStringList pairs;
    for (const auto &[key, value] : query) pairs << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
    return api.baseUrl + api.apiUrl + listPath(tab) + pairs.join(QLatin1Char('&'));
}

void ContactsState::setAllList() {
    if (isClosed()) return;
    // The leads list takes getUrl(), which is built from the current tab and filters; the other
    // two lists start from their initial addresses.
    list(Leads)->reload(getUrl());
    list(Customers)->reload(initialAddress(Customers));
    list(Suppliers)->reload(initialAddress(Suppliers));
    publish();
}

void ContactsState::tapTab(int tab) {
    // Out-of-range tabs are ignored here, whereas list() and status() clamp them.
    if (isClosed() || tab < 0 || tab >= tabCount) return;
    currentTab_ = tab;
    // Only the search is cleared; the sort settings carry over to the new tab.
    searchText_.clear();
    sortContactList(tab);
}

void ContactsState::sortContactList(int tab) {
    if (isClosed() || tab < 0 || tab >= tabCount) return;
    list(tab)->reload(addressFor(tab));
    publish();
}

void ContactsState::setSearchText(const QString &text) { searchText_ = text; }

void ContactsState::submitSearch() { sortContactList(currentTab_); }

void ContactsState::toggleSort() {
    sortOn_ = !sortOn_;
    sortContactList(currentTab_);
}

void ContactsState::toggleDirection() {
    ascending_ = !ascending_;
    // The direction reaches the address only while sort is on, but it is reloaded either way.
    direction_ = ascending_ ? QStringLiteral("asc") : QStringLiteral("desc");
    sortContactList(currentTab_);
}

void ContactsState::setOrderBy(const QString &key) {
    // Any other key is ignored and causes no reload.
    if (key != QLatin1String("name") && key != QLatin1String("supplier_business_name")) return;
    orderBy_ = key;
    sortContactList(currentTab_);
}

QCoro::Task<PagedLoader::Page> ContactsState::readPage(int tab, const PagedLoader::Request &requestRef) {
    // The request is copied because a reference parameter may no longer be valid once the
    // coroutine resumes after co_await.
    const PagedLoader::Request request = requestRef;
    QPointer<ContactsState> self(this);
    PagedLoader::Page page = co_await PagedLoader::readServerPage(request, initialAddress(tab), QStringLiteral("contacts"));
    // A reply for a destroyed holder, or for a request made stale by a later reload or close, is
    // turned into a failure that never reaches the list.
    if (!self || request.stale()) co_return PagedLoader::Page::failed(QStringLiteral("dropped"));
    // A first page's failure is the tab's failed view; a later one is told here.
    if (!page.ok && list(tab)->count() > 0) tell(Notice::error(translate(QStringLiteral("failed_to_load_contacts"))));
    co_return page;
}
#include "moc_contacts_state.cpp"
