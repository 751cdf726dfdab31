#pragma once
#include "helpers/paged_loader.h"
#include "json.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

// The state holder of the shipments screen ("/shipment"): the back end's
// sales of one shipping status from a chosen date, page by page, and the
// status update of one sale. No widgets: the screen draws the rows and
// forwards the user's choices; it answers
//   * stateChanged(): redraw the filter row;
//   * message(): a later page that could not be read;
//   * status(): what the screen frame shows: loading while the first page is
//     read, the failed view when it could not be (retry reads it again), the
//     empty state, or the list.
//
// Pages are read by a linked PagedLoader: one page at a time; a page of an
// earlier status or date (or one that completes after close()) never reaches
// the list; a failed page adds nothing and is asked for again on the next
// scroll to the end.
class ShipmentState : public StateHolder {
    Q_OBJECT
public:
    explicit ShipmentState(QObject *parent = nullptr);
    ~ShipmentState() override;

    // The filter on "Ordered" and the first page for the selected date.
    void start();
    // Ends the holder with its screen: nothing read or sent later lands.
    void close() override;

    const QStringList &statuses() const { return statuses_; }
    const QString &statusFilter() const { return statusFilter_; }
    // Now when the holder is made; a picked day (local midnight) afterwards.
    const QDateTime &selectedDate() const { return selectedDate_; }
    // The selected date as yyyy-MM-dd (local time).
    QString dateText() const;
    static QDate firstDate() { return QDate(2015, 1, 1); }
    static QDate lastDate() { return QDate(2101, 1, 1); }
    // base URL + "/connector/api/sell/?start_date=" + date + "&shipping_status=" + status label.
    QString firstPageAddress() const;

    // Starts the list again at its first page.
    void getShipments();
    // Reads the next page (nothing after the last one, or while one is read).
    void generateShipmentList();
    // A status of the filter menu: set and reloaded, even the one shown.
    void chooseStatus(const QString &label);
    // A day of the date picker: when it differs from the selected date-time
    // it becomes the selected date and the list reloads (true).
    bool pickDate(const QDate &day);

    PagedLoader *shipments() const { return loader_; }
    const Json &rows() const { return loader_->rows(); }

    // The local contact's {"name", "mobile"} (both null when none is stored).
    static Json getCustomerNameById(const Json &contactId);

    struct UpdateResult {
        bool ok = false;
        QString message;  // why not, ready to show: the server's words, else the reason (time-out, no connection, ...)
    };
    // Sends the status update of one sale. Only a 2xx reply in JSON without
    // "error" counts as done; the list then reloads. One update at a time: a
    // second call while one runs does nothing (ok false, no message).
    QCoro::Task<UpdateResult> updateShipment(qint64 saleId, const QString &status, const QString &deliveredTo);
    bool isSending() const { return sending_; }

signals:
    void sendingChanged(bool sending);

private:
    QCoro::Task<PagedLoader::Page> readPage(const PagedLoader::Request &request);

    PagedLoader *loader_;
    QStringList statuses_;
    QString statusFilter_;
    QDateTime selectedDate_ = QDateTime::currentDateTime();
    bool sending_ = false;
};
