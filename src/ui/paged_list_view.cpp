#include "ui/paged_list_view.h"
#include "helpers/other_helpers.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/spinner.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QScrollBar>

PagedListModel::PagedListModel(PagedLoader *loader, RoleData roleData, QObject *parent)
    : QAbstractListModel(parent), loader_(loader), roleData_(std::move(roleData)) {
    connect(loader_, &PagedLoader::cleared, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(loader_, &PagedLoader::appended, this, [this](int first, int count) {
        // The rows are already in the loader; announce them.
        beginInsertRows({}, first, first + count - 1);
        endInsertRows();
    });
    connect(loader_, &PagedLoader::removed, this, [this](int index) {
        beginRemoveRows({}, index, index);
        endRemoveRows();
    });
}

int PagedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : loader_->count(); }

QVariant PagedListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= loader_->count() || !roleData_) return {};
    return roleData_(loader_->rowAt(index.row()), index.row(), role);
}

void PagedListModel::refreshAll() {
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

PagedListView::PagedListView(PagedLoader *loader, PagedListModel::RoleData roleData, QWidget *parent)
    : QListView(parent), loader_(loader), model_(new PagedListModel(loader, std::move(roleData), this)) {
    setModel(model_);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        loader_->scrolled(value, verticalScrollBar()->maximum());
    });
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowActivated(index.row()); });
}

void PagedListView::updateGeometries() {
    QListView::updateGeometries();
    // The scroll range is right only now, after the rows were laid out. Read
    // the next page from the event loop, never from inside the layout.
    if (checkQueued_) return;
    checkQueued_ = true;
    QMetaObject::invokeMethod(this, &PagedListView::checkEnd, Qt::QueuedConnection);
}

void PagedListView::checkEnd() {
    checkQueued_ = false;
    if (model_->rowCount() == 0) return;
    loader_->scrolled(verticalScrollBar()->value(), verticalScrollBar()->maximum());
}

void PagedListView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowActivated(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

PagedEndRow::PagedEndRow(PagedLoader *loader, QWidget *parent) : QWidget(parent), loader_(loader) {
    setObjectName(QStringLiteral("endIndicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->addStretch(1);
    spinner_ = new Spinner(this, 28);
    const QColor error = AppTheme::lightTheme().error;
    icon_ = new QLabel(this);
    icon_->setPixmap(AppIcons::pixmap(QStringLiteral("error"), 20, error, devicePixelRatioF()));
    text_ = new QLabel(this);
    text_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(error.name()));
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(text_);
    row->addStretch(1);
    render();
}

void PagedEndRow::render() {
    const bool more = loader_->count() > 0 && !loader_->atEnd();
    setVisible(more);
    if (!more) return;
    const bool online = Helper::checkConnectivity();
    spinner_->setVisible(online && loader_->isLoading());
    icon_->setVisible(!online);
    text_->setVisible(!online);
    text_->setText(online ? QString() : translate(QStringLiteral("check_connectivity")));
}
