#include "pages/units/units_screen.h"
#include "locale/my_localizations.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/spinner.h"
#include "ui/toast.h"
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
    body_ = new QStackedWidget(this);
    auto *loading = new QWidget(body_);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new Spinner(loading, 44), 0, Qt::AlignCenter);
    body_->addWidget(loading);

    auto *tablePage = new QWidget(body_);
    auto *tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(24, 18, 24, 18);
    table_ = new QTableWidget(tablePage);
    table_->setObjectName(QStringLiteral("figuresTable"));
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setGridStyle(Qt::SolidLine);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setStyleSheet(QStringLiteral("QTableWidget { background: white; gridline-color: #9AA1AE; border: 1px solid #9AA1AE; }"
                                         "QTableWidget::item { padding: 6px; }"));
    tableColumn->addWidget(table_);
    body_->addWidget(tablePage);

    auto *failed = new QWidget(body_);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    message_ = new QLabel(failed);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #B3261E; font-size: 17px; font-weight: 600;"));
    failedColumn->addWidget(message_);
    retry_ = new QPushButton(failed);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 8px 22px; font-weight: 600; } QPushButton:focus { border: 2px solid #1B1F3B; }")
                              .arg(AppTheme::lightTheme().primary.name()));
    failedColumn->addWidget(retry_, 0, Qt::AlignCenter);
    failedColumn->addStretch(2);
    body_->addWidget(failed);
    column->addWidget(body_, 1);

    connect(retry_, &QPushButton::clicked, this, [this] { state_->getProfitLossReport(); });
    connect(state_, &UnitsScreenState::changed, this, &UnitsScreen::render);
    connect(state_, &UnitsScreenState::failure, this, [this](const QString &key) { Toast::error(this, translate(key), 16); });
    render();
}

UnitsScreen::~UnitsScreen() { state_->close(); }

void UnitsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    state_->getProfitLossReport();
}

void UnitsScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) render();
}

QString UnitsScreen::bodyState() const {
    if (state_->isLoading()) return QStringLiteral("loading");
    return state_->hasFailed() ? QStringLiteral("failed") : QStringLiteral("table");
}

void UnitsScreen::render() {
    bar_->setTitle(translate(QStringLiteral("reports")));
    message_->setText(translate(QStringLiteral("report_load_failed")));
    retry_->setText(translate(QStringLiteral("retry")));
    const QString shown = bodyState();
    body_->setCurrentIndex(shown == QLatin1String("loading") ? 0 : shown == QLatin1String("table") ? 1 : 2);
    if (shown == QLatin1String("failed")) retry_->setFocus();
    if (shown != QLatin1String("table")) return;
    const Json &rows = state_->rows();
    table_->setRowCount(int(rows.size()));
    QFont bold = table_->font();
    bold.setBold(true);
    int r = 0;
    for (const Json &row : rows) {
        // A figure without a translation shows its key.
        const QStringList cells{translate(jsonText(row, "title")), jsonText(row, "data", QStringLiteral("null"))};
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            item->setFont(bold);
            table_->setItem(r, c, item);
        }
        ++r;
    }
}
