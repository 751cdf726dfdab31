#pragma once
#include "json.h"
#include <QString>
#include <optional>

// The follow-up records of the form: the edit map made from one server
// follow-up, and the body sent to add or update one.
class FollowUpModel {
public:
    // The form's record map of a server follow-up, keys in this order: id
    // (the contact's id), followUpId, name, mobile, landline,
    // alternate_number, title, status, followup_category (only when the
    // record has one: {id as a whole number, name}), schedule_type,
    // start_datetime, end_datetime, description. An absent value is the
    // empty text (never the text "null"). nullopt when the record has no
    // customer.
    static std::optional<Json> followUpForm(const Json &record);

    struct Fields {
        Json contactId;  // the record map's "id", as it is
        QString title;
        QString scheduleType;
        QString status;
        qint64 categoryId = 0;
        QString start;
        QString end;
        QString description;
    };
    // The request body: title, contact_id, schedule_type, user_id (a list of
    // the signed-in user's id), status, followup_category_id, start_datetime,
    // end_datetime, description, followup_additional_info ("").
    static Json submitFollowUp(const Fields &fields, int userId);

    // A category id read from its text form ("7", 7, 7.0); nullopt when it
    // is not a whole number.
    static std::optional<qint64> categoryId(const Json &id);
};
