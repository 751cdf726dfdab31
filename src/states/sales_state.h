#pragma once
#include "helpers/paged_loader.h"
#include "helpers/receipt_printer.h"
#include "json.h"
#include "money.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

// The state holder of the sales list ("/sale" and the third tab of the main
// layout): the recent tab over the local sales of this machine and the
// server tab over the back end's sales, page by page, with the filter panel.
// No widgets: the screen draws the holder's fields and rows, forwards input
// to the operations below and answers its signals:
//   * message(): a notice (a toast, the corner notices of a sync);
//   * status(): working while a sync runs (the frame's working page);
//   * openRoute(name, arguments): push "/cart" or "/checkout".
//
// Server pages are read by a linked PagedLoader: one page at a time, and a
// page of an earlier filter (or one that completes after close()) never
// reaches the list. Every operation that waits checks, after each wait, that
// the holder is still open; a reply that arrives after the screen closed
// touches nothing.
class SalesState : public StateHolder {
    Q_OBJECT
public:
    enum class StatusKind { Paid, Due, Other };
    struct Status {
        StatusKind kind = StatusKind::Due;
        QString text;  // "due" as it is, else the translated partial or paid text
    };

    explicit SalesState(QObject *parent = nullptr);
    ~SalesState() override;

    // Starts the screen's loads: customer choices, location choices with the
    // permission refresh and reading (then the first server page), the
    // local sales, the call-log check.
    void start();
    // Ends the holder with its screen.
    void close() override;

    // ---- recent tab
    // The local sales (quotations too), newest first, as recent rows.
    void sells();
    // The local sales, behind a progress dialog when online; offline the
    // notice "check_connectivity" and the sales all the same.
    void refreshSales();
    const Json &recentRows() const { return recentRows_; }
    bool allSynced() const { return allSynced_; }
    // The status of a local sale by its amounts.
    static Status checkStatus(const Money &invoiceAmount, const Money &pendingAmount);
    // The colour kind of a status text: "paid" and "due" (any letter case), else other.
    static StatusKind checkStatusColor(const QString &status);
    static bool isQuotation(const Json &row);

    // Route arguments of the edit and pay actions of a recent row.
    static Json editArguments(const Json &row);
    static Json payArguments(const Json &row);
    void edit(const Json &row);
    void pay(const Json &row);
    // Which actions a recent row shows.
    bool canPay(const Json &row) const;
    bool canCall(const Json &row) const;
    // The receipt of a recent row: the server's page when online and the row
    // has one, else (offline, none, or the page cannot be fetched) the local receipt.
    QCoro::Task<ReceiptOutcome> printRecent(const Json &row, ReceiptAction action);
    // Deletes a recent row (after the user confirmed). A sale that reached the
    // server is deleted there first and kept when the server does not delete it.
    QCoro::Task<bool> deleteRecent(const Json &row);
    // The app bar's sync button: uploads every unsynced local sale. A sale
    // deleted on the server meanwhile is named by goneFromServer.
    QCoro::Task<> sync();
    // The cashier's answer for a sale deleted on the server: send it anew
    // (a new server sale, uploaded at once when online) or drop it here.
    QCoro::Task<> resolveGone(qint64 sellId, bool sendAnew);

    // ---- server tab
    QCoro::Task<> setLocations();
    void setCustomers();
    void getPermission();
    // Applies the staged filter choices: the list address is built and its first page read.
    void onFilter();
    // The panel's "reset": every choice back to its first entry, no dates, applied.
    void reset();
    // The panel's folding.
    void toggleFilter();
    bool filterOpen() const { return filterOpen_; }
    // Staged choices (applied by onFilter).
    void chooseLocation(int index);
    void chooseCustomer(int index);
    void chooseStatus(int index);
    void setDates(const std::optional<QString> &start, const std::optional<QString> &end);
    // The date box text: "Date range" until both dates are set.
    QString dateRangeText() const;
    // The address of the first page for the current choices (what onFilter reads).
    QString listAddress() const;

    // The server's list read again from its first page with the applied
    // choices (a write changed it), its rows shown until that page is in;
    // nothing before the first reading.
    void rereadServer();
    PagedLoader *serverSales() const { return loader_; }
    // What the server tab shows of its list (it follows serverSales()).
    LoadStatus *serverStatus() const { return serverStatus_; }
    const Json &serverRows() const { return loader_->rows(); }
    QCoro::Task<ReceiptOutcome> printServer(const Json &row, ReceiptAction action);
    // Deletes a server sale by its id (after the user confirmed); the row with
    // that id leaves the list, wherever it stands by then.
    QCoro::Task<bool> deleteServer(qint64 id);
    // The text key of a delete the server did not take, by what its answer
    // came to (SellDeleteResult::serverOutcome): "sale_delete_unclear" (it
    // may be deleted there), "sale_delete_not_reached" (nothing was sent),
    // else "sale_not_deleted".
    static QString deleteFailureKey(const QString &serverOutcome);
    // Which actions a server row shows.
    bool canCallServer(const Json &row) const;

    bool permissionRead() const { return permissionRead_; }
    bool viewPermission() const { return viewPermission_; }
    bool editPermission() const { return editPermission_; }
    bool deletePermission() const { return deletePermission_; }
    const QStringList &paymentStatusChoices() const { return statusChoices_; }
    const QString &chosenStatus() const { return chosenStatus_; }
    const Json &chosenLocation() const { return chosenLocation_; }
    const Json &chosenCustomer() const { return chosenCustomer_; }
    const Json &locationChoices() const { return locationChoices_; }
    const Json &customerChoices() const { return customerChoices_; }
    std::optional<QString> startDate() const { return startDate_; }
    std::optional<QString> endDate() const { return endDate_; }
    const QString &firstPageAddress() const { return firstPageAddress_; }
    const QString &currencySymbol() const { return currencySymbol_; }

    // The paid amount of a server record: its payment lines, at most the
    // total; nullopt when the total is not a number.
    static std::optional<double> paidAmount(const Json &record);

signals:
    void openRoute(const QString &name, const Json &arguments);
    // A local sale whose server copy was deleted elsewhere: ask the cashier.
    void goneFromServer(qint64 sellId, const QString &invoiceNo);

protected:
    // The lists, with the frame's working page in their place while a sync runs.
    std::optional<LoadStatus::View> loadView() const override;

private:
    QCoro::Task<PagedLoader::Page> readPage(const PagedLoader::Request &request);
    std::optional<Json> serverRow(const Json &record) const;

    PagedLoader *loader_;
    LoadStatus *serverStatus_;
    Json recentRows_ = Json::array();
    bool allSynced_ = true;
    bool permissionRead_ = false;
    bool viewPermission_ = false;
    bool editPermission_ = false;
    bool deletePermission_ = false;
    bool filterOpen_ = false;
    QStringList statusChoices_{QStringLiteral("all")};
    QString chosenStatus_;
    Json chosenLocation_;
    Json chosenCustomer_;
    Json locationChoices_;
    Json customerChoices_;
    std::optional<QString> startDate_;
    std::optional<QString> endDate_;
    QString currencySymbol_;
    QString firstPageAddress_;
    bool syncing_ = false;
};
