/*
 * Runs the profit and loss report screen: getProfitLossReport fetches the report through the
 * service, keeps its metrics and publishes, and filterReports narrows those metrics into the shown
 * list that paging and the CSV export read. A generation counter lets only the most recent load
 * write its result, and a QPointer with isClosed stops a load that finishes after the screen was
 * left. loadView turns loading, report and failure into the frame's view, so a failed reload keeps
 * the earlier figures and raises a bar notice with a retry action instead of the failed view.
 */
#include "states/profit_loss_report_screen_state.h"
#include "apis/profit_loss_report.h"
#include "helpers/decimal_figure.h"
#include "money.h"
#include "locale/my_localizations.h"
#include "platform/file_saver.h"
#include <QDebug>
#include <QPointer>

const QList<int> &ProfitLossReportScreenState::rowsChoices() {
    static const QList<int> c{8, 16, 24};
    return c;
}

ProfitLossReportScreenState::ProfitLossReportScreenState(QObject *parent)
    : StateHolder(parent) {
    // The frame's retry starts the load again; the returned task is not awaited, so the load runs
    // on by itself.
    status()->setRetry([this] { getProfitLossReport(); });
}

std::optional<LoadStatus::View> ProfitLossReportScreenState::loadView() const {
    // Order matters: loading wins, then a held report (empty when nothing is shown and no search
    // is typed), and a failure only counts while no report was ever had.
    if (loading_) return LoadStatus::View::loading();
    if (report_) return LoadStatus::View::loaded(!showsContent());  // a failed reload keeps the figures
    if (failure_) return LoadStatus::View::failed(*failure_);
    return LoadStatus::View::loading();
}

ProfitLossReportScreenState::~ProfitLossReportScreenState() { close(); }

QCoro::Task<> ProfitLossReportScreenState::getProfitLossReport() {
    QPointer<ProfitLossReportScreenState> self(this);
    if (isClosed()) co_return;
    // Each call takes a new generation; an earlier call that returns later sees a higher
    // generation_ and leaves everything, including loading_, to the last one.
    const int generation = ++generation_;
    qDebug().noquote() << "Fetching profit loss report";
    loading_ = true;
    publish();
    ProfitLossReportService service;
    ProfitLossReportService::Result result = co_await service.getProfitLossReport();
    // self is tested first because the holder may have been deleted during the await.
    if (!self || isClosed()) co_return;      // the screen was left meanwhile
    if (generation != generation_) co_return;  // a later load decides
    loading_ = false;
    if (result.report) {
        report_ = std::move(result.report);
        metrics_ = report_->metrics();
        shown_ = metrics_;  // the search applies again at its next change
        qDebug().noquote() << "The report has" << metrics_.size() << "figures";
        // Keeps the page in range when the figures shrink: on page 2 at 8 rows, 10 figures give 2
        // pages, so page_ becomes 1; with no figures it becomes 0.
        if (page_ >= pages()) page_ = qMax(0, pages() - 1);
        failure_.reset();
        publish();
    } else {
        // With no report yet, loadView now shows the failed view; with one, the figures stay and
        // only the notice below appears.
        failure_ = result.failure;
        publish();
        // The figures shown before stay; the bar says the refresh failed until closed or retried.
        if (report_)
            tell(Notice::error(safeTranslate(QStringLiteral("report_load_failed"), QStringLiteral("The report could not be loaded")))
                     .onBar()
                     .withAction(safeTranslate(QStringLiteral("retry"), QStringLiteral("Retry")), QStringLiteral("retryButton"),
                                 [self] {
                                     // The action holds a QPointer, so a notice that outlives the
                                     // holder does nothing.
                                     if (self) self->getProfitLossReport();
                                 }));
    }
}

QString ProfitLossReportScreenState::safeTranslate(const QString &key, const QString &fallback) {
    if (const std::optional<QString> text = AppLocalizations::of().find(key)) return *text;
    qDebug().noquote() << "Translation error for key '" + key + "': missing from the translation";
    return fallback;
}

QString ProfitLossReportScreenState::title(const Json &metric) {
    const QString key = jsonText(metric, "title");
    // The key itself is the fallback, so a title without a translation shows its raw key.
    return AppLocalizations::of().translate(key, key);
}

void ProfitLossReportScreenState::filterReports(const QString &text) {
    search_ = text;
    if (text.isEmpty()) {
        shown_ = metrics_;
    } else {
        // Both sides are lowercased, so "Gross" finds "gross_profit" when its translated title or
        // value text holds it.
        const QString needle = text.toLower();
        shown_ = Json::array();
        for (const Json &m : metrics_)
            if (title(m).toLower().contains(needle) || jsonText(m, "data").toLower().contains(needle)) shown_.push_back(m);
    }
    // The shown list changed, so an old page number could point past its end.
    page_ = 0;
    publish();
}

void ProfitLossReportScreenState::setRowsPerPage(int rows) {
    // Any size other than 8, 16 or 24 is ignored and the page stays.
    if (!rowsChoices().contains(rows)) return;
    rowsPerPage_ = rows;
    page_ = 0;
    publish();
}

// Rounds up: 17 metrics at 8 rows give (17 + 7) / 8 = 3 pages; no metrics give 0 pages.
int ProfitLossReportScreenState::pages() const { return (count() + rowsPerPage_ - 1) / rowsPerPage_; }

void ProfitLossReportScreenState::nextPage() {
    // With 0 pages the bound is -1, so page_ 0 already returns and never moves.
    if (page_ >= pages() - 1) return;
    ++page_;
    publish();
}

void ProfitLossReportScreenState::previousPage() {
    if (page_ < 1) return;
    --page_;
    publish();
}

Json ProfitLossReportScreenState::pageMetrics() const {
    Json out = Json::array();
    // Copies the slice first() to last(): page 2 at 8 rows of 17 metrics holds index 16 only.
    for (int i = first(); i < last(); ++i) out.push_back(shown_.at(size_t(i)));
    return out;
}

QString ProfitLossReportScreenState::formatNumber(const QString &value) {
    // A figure the server did not give (absent or null) is a dash, not "null".
    if (value == QLatin1String("null")) return notGiven();
    const std::optional<DecimalFigure> f = DecimalFigure::parse(value);
    // Text that does not parse as a number is shown as it came.
    return f ? f->toFixed(Money::precision(), true) : value;
}

// An em dash.
QString ProfitLossReportScreenState::notGiven() { return QString(QChar(0x2014)); }

QByteArray ProfitLossReportScreenState::csv(const Json &metrics) {
    // Quotes only fields holding a comma, quote or line break, doubling inner quotes: say "a"b
    // becomes "say ""a""b".
    auto field = [](const QString &text) {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
            !text.contains(QLatin1Char('\n')))
            return text;
        QString quoted = text;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    QStringList rows{QStringLiteral("Metric,Value")};
    for (const Json &m : metrics) rows << field(title(m)) + QLatin1Char(',') + field(jsonText(m, "data"));
    return rows.join(QStringLiteral("\r\n")).toUtf8();
}

QString ProfitLossReportScreenState::exportFileName(const QDateTime &at) {
    // ISO 8601 to the millisecond, without the colons Windows refuses in a name.
    return QStringLiteral("profit_loss_report_") + at.toLocalTime().toString(Qt::ISODateWithMs).remove(QLatin1Char(':')) +
           QStringLiteral(".csv");
}

ProfitLossReportScreenState::Export ProfitLossReportScreenState::exportToCsv(const QDateTime &at) const {
    // Exports shown_, the search result across all pages, not only the page on screen.
    const FileSaver::Saved saved = FileSaver::saveToDownloads(exportFileName(at), csv(shown_), QStringLiteral("text/csv"));
    if (!saved.ok) qDebug().noquote() << "Export error:" << saved.error;
    return Export{saved.ok, saved.path, saved.error};
}
#include "moc_profit_loss_report_screen_state.cpp"
