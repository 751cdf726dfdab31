#pragma once
#include "helpers/paged_loader.h"
#include "json.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <array>

class NewCustomerDraft;

// The state holder of the contacts screen ("/leads"): the business's leads,
// customers and suppliers, each a server list read ten records a page, the
// filter panel's search and sort, and the new customer form's text (it
// outlives the form page while the screen lives). No widgets: the screen
// draws the lists and forwards input.
//
// Each list is a linked PagedLoader: one page at a time per list, the end
// known per list, and a page of an earlier search or sort (or one that
// arrives after close()) never reaches the list.
class ContactsState : public StateHolder {
    Q_OBJECT
public:
    enum Tab { Leads = 0, Customers = 1, Suppliers = 2 };
    static constexpr int tabCount = 3;

    explicit ContactsState(QObject *parent = nullptr);
    ~ContactsState() override;

    // The first page of all three lists, requested together.
    void setAllList();
    // Ends the holder with its screen: replies still on their way are dropped.
    void close() override;

    // The address of a tab's first page before any search or sort.
    static QString initialAddress(int tab);
    // The first page's address for the current tab, search text and sort.
    QString getUrl() const;
    // A query key or value as it is written into an address: letters,
    // digits and "-._~" as they are, a space as "+", every other byte of the
    // UTF-8 form as "%" and two upper-case hex digits.
    static QString encodeComponent(const QString &text);

    PagedLoader *list(int tab) const { return lists_.at(size_t(qBound(0, tab, tabCount - 1))); }
    // What a tab shows of its list (it follows list(tab)).
    LoadStatus *status(int tab) const { return statuses_.at(size_t(qBound(0, tab, tabCount - 1))); }
    int currentTab() const { return currentTab_; }
    // A tab tapped (also the one shown): it becomes current, the search text
    // is emptied and that tab alone is read again from its first page.
    void tapTab(int tab);
    // Empties a tab's list and reads it again under the current search and sort.
    void sortContactList(int tab);

    // The filter panel. Typing changes nothing until the search is completed.
    void setSearchText(const QString &text);
    const QString &searchText() const { return searchText_; }
    void submitSearch();
    void toggleSort();
    bool sortOn() const { return sortOn_; }
    void toggleDirection();
    bool ascending() const { return ascending_; }
    const QString &direction() const { return direction_; }
    // "name" or "supplier_business_name".
    void setOrderBy(const QString &key);
    const QString &orderBy() const { return orderBy_; }

    // The new customer form's text and its send.
    NewCustomerDraft *newCustomer() const { return newCustomer_; }

signals:

private:
    QString addressFor(int tab) const;
    QCoro::Task<PagedLoader::Page> readPage(int tab, const PagedLoader::Request &request);

    std::array<PagedLoader *, tabCount> lists_{};
    std::array<LoadStatus *, tabCount> statuses_{};
    NewCustomerDraft *newCustomer_;
    int currentTab_ = Leads;
    QString searchText_;
    bool sortOn_ = false;
    bool ascending_ = true;
    QString orderBy_ = QStringLiteral("name");
    QString direction_ = QStringLiteral("asc");
};
