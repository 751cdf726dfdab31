#pragma once
#include "outcome.h"
#include "json.h"
#include "models/database.h"
#include <memory>

// The local customer table "contact": replaced by the customer download,
// added to by customer creation, read by the counter screens.
// A contact row is the map {id, name, city, state, country, address_line_1,
// address_line_2, zip_code, mobile}; its id is the server's contact id.
class Contact {
public:
    DbProvider dbProvider;

    // {id, name, mobile} of every contact, by name (binary order: upper case
    // before lower case, nulls first). Empty on a database failure.
    Json get();

    // The full row whose id equals the given id (compared numerically, the id
    // bound as its decimal text), or null when there is none. A null id finds nothing.
    Json getCustomerDetailById(const Json &id);
    Json getCustomerDetailById(qint64 id) { return getCustomerDetailById(Json(id)); }

    // Writes contacts with INSERT OR REPLACE, so a row whose id is already
    // stored is replaced. The argument is either a list of server contact
    // records (each converted by contactModel; all in one transaction) or a
    // single contact row map. Records without a usable id (an integer, or an
    // integral text) are skipped with a warning instead of getting an id of
    // the database's choosing. A failure writes no row of the call.
    Outcome insertContact(const Json &contacts);

    // The contact row map of a server contact record: the listed keys in
    // order, name = supplier_business_name when that is not null, else name.
    static Json contactModel(const Json &record);

    // A server page of contact records parsed with each record of its
    // "data" list cut to the members contactModel reads; the rest of the
    // page as it came. nullopt when the text is not JSON.
    static std::optional<Json> parsePage(const QByteArray &utf8);

    // Deletes every row; the number deleted (0 on failure).
    int emptyContact();
};

// The pages of one customer download, kept beside "contact" until the whole
// list has arrived; publish() then replaces the table in one transaction. The
// copy lives on the connection it was made on and goes with the object, so a
// download that fails or stops leaves the customers of before.
class ContactStaging {
public:
    explicit ContactStaging(QSqlDatabase db);
    ~ContactStaging();
    bool create(QString *error);
    // One page of server contact records (as Contact::insertContact takes them).
    Outcome add(const Json &records);
    Outcome publish();

private:
    std::unique_ptr<class StagingTables> tables_;
};
