#pragma once
#include "json.h"

// The visit display map of a field-force visit record as the back end sends
// it: the visit list draws it and the visit outcome form reads its "id",
// "visit_id" and "status". Keys, in this order: id, visit_id, contact_id,
// contact, assigned_to, user, status, visit_on, visited_on,
// visited_address_latitude, visited_address_longitude, visited_address,
// meet_with, meet_with2, meet_with3, meet_with_mobile_no(2, 3) (from the
// record's meet_with_mobileno...), meet_with_designation(2, 3).
//
// A visit to a person or company that is no contact (no contact_id, or a
// contact_id without a contact object) shows visit_to as its name and
// visit_address as its address; a record without a user object has an empty
// user name.
class FiledForceModel {
public:
    static Json getVisits(const Json &record);
    // {"supplier_business_name", "name" (each null when absent or blank),
    //  "contact_numbers" (mobile, alternate_number, landline without nulls),
    //  "address" (address lines joined by a line break, a line break, then
    //  city, state, country, zip code joined by ", "), "email" ("" when null)}.
    static Json getContactDetails(const Json &contact);
    // {"name": surname + " " + first_name + " " + last_name}, "" for a null
    // part; {"name": ""} when there is no user object.
    static Json getUserDetails(const Json &user);
};
