/*
 * A row under a paged list that mirrors a PagedLoader. The constructor builds a spinner, an error
 * icon, an offline text and a retry button, and hooks the loader's signals to refresh(), which
 * recomputes which of them show. The retry button calls the loader's retry() only while the loader
 * still exists.
 */
#include "ui/load_more_row.h"
#include "helpers/helper.h"
#include "helpers/paged_loader.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/spinner.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

LoadMoreRow::LoadMoreRow(PagedLoader *loader, QWidget *parent) : QWidget(parent), loader_(loader) {
    setObjectName(QStringLiteral("loadMoreRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addStretch(1);
    spinner_ = new Spinner(this, 28);
    icon_ = new QLabel(this);
    icon_->setPixmap(AppIcons::pixmap(QStringLiteral("error"), 20, QColor(0xB3, 0x26, 0x1E), devicePixelRatioF()));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("loadMoreOffline"));
    text_->setStyleSheet(QStringLiteral("font-weight: 700; color: #B3261E;"));
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(text_);
    retry_ = new QPushButton(this);
    retry_->setObjectName(QStringLiteral("loadMoreRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (loader_) loader_->retry();
    });
    row->addWidget(retry_);
    row->addStretch(1);
    for (auto signal : {&PagedLoader::cleared, &PagedLoader::endReached})
        connect(loader, signal, this, &LoadMoreRow::refresh);
    connect(loader, &PagedLoader::appended, this, &LoadMoreRow::refresh);
    connect(loader, &PagedLoader::loadingChanged, this, &LoadMoreRow::refresh);
    connect(loader, &PagedLoader::failed, this, &LoadMoreRow::refresh);
    refresh();
}

void LoadMoreRow::refresh() {
    // The row hides when the loader is gone (the QPointer is null), while the list is empty, or
    // after the last page. The parts below are then left as they were.
    const bool more = loader_ && loader_->count() > 0 && !loader_->atEnd();
    setVisible(more);
    if (!more) return;
    // The spinner turns only while a page is on its way: after a failed page
    // nothing turns, and the next scroll to the end reads it again.
    const bool online = Helper::checkConnectivity();
    const bool failed = loader_->hasFailed() && !loader_->isLoading();
    // Cases: online and loading shows the spinner alone. Offline shows the icon and the text,
    // never the spinner. Online, failed and idle shows the icon and retry.
    spinner_->setVisible(online && loader_->isLoading());
    icon_->setVisible(!online || failed);
    text_->setVisible(!online);
    text_->setText(online ? QString() : translate(QStringLiteral("check_connectivity")));
    retry_->setVisible(failed);
    retry_->setText(translate(QStringLiteral("retry")));
}
#include "moc_load_more_row.cpp"
