/*
 * Builds server addresses by joining strings: those starting with Config::baseUrl are full
 * addresses, and the last four are API paths only. The contact addresses extend contact(), so
 * addContactPayment gives ".../connector/api/contactapi-payment".
 */
#include "api_end_points.h"
#include "config.h"

QString ApiEndPoints::loginUrl() { return Config::baseUrl + "/oauth/token"; }
QString ApiEndPoints::getUser() { return Config::baseUrl + apiUrl() + "/user/loggedin"; }
QString ApiEndPoints::contact() { return Config::baseUrl + apiUrl() + "/contactapi"; }
// Customers are asked for with up to 750 per page.
QString ApiEndPoints::getContact() { return contact() + "?type=customer&per_page=750"; }
QString ApiEndPoints::addContact() { return contact() + "?type=customer"; }
QString ApiEndPoints::customerDue() { return contact() + "/"; }
QString ApiEndPoints::addContactPayment() { return contact() + "-payment"; }
QString ApiEndPoints::getAttendance() { return Config::baseUrl + apiUrl() + "/get-attendance/"; }
QString ApiEndPoints::checkIn() { return Config::baseUrl + apiUrl() + "/clock-in"; }
QString ApiEndPoints::checkOut() { return Config::baseUrl + apiUrl() + "/clock-out"; }
QString ApiEndPoints::allBrands() { return apiUrl() + "/brand"; }
QString ApiEndPoints::products() { return apiUrl() + "/product"; }
QString ApiEndPoints::purchases() { return apiUrl() + "/purchases"; }
QString ApiEndPoints::allNotifications() { return apiUrl() + "/notifications"; }
