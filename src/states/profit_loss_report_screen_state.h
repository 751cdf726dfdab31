#pragma once
#include "json.h"
#include "models/profit_loss_report_model.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

// The state holder of the profit and loss report ("/ProfitLossReport"): the
// figures as metric entries {"title": key, "data": value text}, the search
// over them, the paging by 8, 16 or 24, and the CSV export of the metrics
// found. No widgets; the screen redraws on stateChanged() and shows message():
// a refresh that failed while figures are shown, on the frame's bar with "retry".
class ProfitLossReportScreenState : public StateHolder {
    Q_OBJECT
public:
    static const QList<int> &rowsChoices();  // 8, 16, 24

    struct Export {
        bool ok = false;
        QString path;   // the file written
        QString error;  // why not (for the developer log)
    };

    explicit ProfitLossReportScreenState(QObject *parent = nullptr);
    ~ProfitLossReportScreenState() override;

    // Loads the figures (at opening, refresh and retry). A failed load keeps
    // the figures shown before and says so (failure); with none shown the
    // frame shows the failed view. When loads overlap, the one asked for
    // last decides and the loading ends with it.
    QCoro::Task<> getProfitLossReport();
    bool isLoading() const { return loading_; }
    const std::optional<ProfitLossReportModel> &report() const { return report_; }
    const Json &metrics() const { return metrics_; }
    const Json &shownMetrics() const { return shown_; }
    const QString &searchText() const { return search_; }
    int page() const { return page_; }
    int rowsPerPage() const { return rowsPerPage_; }
    // The body: the report content (true) or the empty state (false), once loaded.
    bool showsContent() const { return !shown_.empty() || !search_.isEmpty(); }

    // Every change of the search input: the metrics whose translated title
    // or value text holds the text (any letter case), back to the first page.
    void filterReports(const QString &text);
    void setRowsPerPage(int rows);
    void nextPage();
    void previousPage();

    int count() const { return int(shown_.size()); }
    int pages() const;
    int first() const { return page_ * rowsPerPage_; }
    int last() const { return qMin(first() + rowsPerPage_, count()); }
    Json pageMetrics() const;

    // The value text as "#,##0.00" (the same in every language); a figure
    // not given ("null") as notGiven(); another text that is no number is
    // shown unchanged.
    static QString formatNumber(const QString &value);
    // What stands for a figure the server did not give: a dash.
    static QString notGiven();
    // The translated title of a metric (its key when the language has none).
    static QString title(const Json &metric);
    // The translation of a key, or the fallback (with a developer log line)
    // when the language has none.
    static QString safeTranslate(const QString &key, const QString &fallback);

    // The CSV text of metrics: "Metric,Value", then title and value text per
    // metric; fields with a comma, quote or line break quoted; CRLF between
    // rows, none after the last; UTF-8 without byte-order mark.
    static QByteArray csv(const Json &metrics);
    // "profit_loss_report_" + the local ISO date and time without colons + ".csv".
    static QString exportFileName(const QDateTime &at);
    // Writes the shown metrics to the Downloads folder.
    Export exportToCsv(const QDateTime &at = QDateTime::currentDateTime()) const;

signals:

protected:
    std::optional<LoadStatus::View> loadView() const override;

private:

    bool loading_ = true;
    int generation_ = 0;
    std::optional<ProfitLossReportModel> report_;
    std::optional<LoadFailure> failure_;  // of the last load, while no report was had
    Json metrics_ = Json::array();
    Json shown_ = Json::array();
    QString search_;
    int page_ = 0;
    int rowsPerPage_ = 8;
};
