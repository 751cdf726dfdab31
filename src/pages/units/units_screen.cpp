/*
 * Shows the profit and loss figures held by a UnitsScreenState as a read-only two-column table
 * inside a ScreenFrame, which switches between the table and the frame's status pages. The state
 * is a child of the screen. Every stateChanged re-renders the table, and the first show asks the
 * state for the report exactly once. The destructor closes the state.
 */
#include "pages/units/units_screen.h"
#include "locale/my_localizations.h"
#include "states/profit_loss_report_screen_state.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/screen_frame.h"
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

UnitsScreen::UnitsScreen(QWidget *parent) : QWidget(parent), state_(new UnitsScreenState(this)) {
    setObjectName(QStringLiteral("unitsScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    column->addWidget(bar_);
    auto *tablePage = new QWidget;
    auto *tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(24, 18, 24, 18);
    table_ = new QTableWidget(tablePage);
    table_->setObjectName(QStringLiteral("figuresTable"));
    table_->setAccessibleName(translate(QStringLiteral("units")));
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setGridStyle(Qt::SolidLine);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    AppTheme::setRole(table_, "table");
    tableColumn->addWidget(table_);
    // The frame gets the state's status and the table page, and picks which page to show from that
    // status.
    body_ = new ScreenFrame(state_->status(), tablePage, this);
    column->addWidget(body_, 1);

    // render() runs once now, so the bar has its title before any data arrives.
    connect(state_, &UnitsScreenState::stateChanged, this, &UnitsScreen::render);
    render();
}

UnitsScreen::~UnitsScreen() { state_->close(); }

void UnitsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The report is fetched only on the first show, so hiding and showing the screen again does
    // not reload it.
    if (started_) return;
    started_ = true;
    state_->getProfitLossReport();
}

void UnitsScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) render();
}

QString UnitsScreen::bodyState() const {
    const QString shown = body_->shownPage();
    // The frame calls the table page "content"; callers get "table" instead, as the header's four
    // names list.
    return shown == QLatin1String("content") ? QStringLiteral("table") : shown;
}

void UnitsScreen::render() {
    // The title is set before the early return, so a language change also updates it while the
    // screen is loading or has failed.
    bar_->setTitle(translate(QStringLiteral("reports")));
    if (state_->isLoading() || state_->hasFailed()) return;
    const Json &rows = state_->rows();
    // setRowCount discards rows beyond the new count, and setItem replaces the cells that remain,
    // so a re-render leaves no stale rows.
    table_->setRowCount(int(rows.size()));
    QFont bold = table_->font();
    bold.setBold(true);
    int r = 0;
    for (const Json &row : rows) {
        // A figure without a translation shows its key.
        // A figure the server did not give is a dash, not "null".
        const QString value = jsonText(row, "data", QStringLiteral("null"));
        const QStringList cells{translate(jsonText(row, "title")),
                                value == QLatin1String("null") ? ProfitLossReportScreenState::notGiven() : value};
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            item->setFont(bold);
            table_->setItem(r, c, item);
        }
        ++r;
    }
}
#include "moc_units_screen.cpp"
