#pragma once
#include "json.h"
#include "models/contact_model.h"
#include "models/database.h"
#include <QSqlDatabase>

// The smaller view of the contact table used by the POS customer selector.
// The main access class is ::Contact (models/contact_model.h).
namespace pos {
class Contact {
public:
    DbProvider dbProvider;

    // Every column of every row, in the table's own order.
    Json get();
    // The shared connection of the signed-in user.
    QSqlDatabase database() { return dbProvider.database(); }
};
}  // namespace pos
