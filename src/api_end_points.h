#pragma once
#include <QString>

// Addresses of the server endpoints that more than one place needs. Full
// addresses are for plain requests; the "path" ones start with the API path
// and are sent through DioServiceHelper, which puts the server root in front.
// They are derived from Config::baseUrl on each call, so they follow the
// configured server (which never changes during a run).
struct ApiEndPoints {
    static QString apiUrl() { return QStringLiteral("/connector/api"); }
    static QString loginUrl();
    static QString getUser();
    static QString contact();
    static QString getContact();
    static QString addContact();
    static QString customerDue();
    static QString addContactPayment();
    static QString getAttendance();
    static QString checkIn();
    static QString checkOut();
    // paths for DioServiceHelper
    static QString allBrands();
    static QString products();
    static QString purchases();
    static QString allNotifications();
};
