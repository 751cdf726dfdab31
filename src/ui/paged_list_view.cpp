#include "ui/paged_list_view.h"
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

PagedListModel::PagedListModel(PagedLoader *loader, RoleData roleData, QObject *parent)
    : QAbstractListModel(parent), loader_(loader), roleData_(std::move(roleData)) {
    // Begun before the rows go, so that no view lays out rows that are gone.
    connect(loader_, &PagedLoader::clearing, this, [this] { beginResetModel(); });
    connect(loader_, &PagedLoader::cleared, this, [this] { endResetModel(); });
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
    const QVariant value = roleData_(loader_->rowAt(index.row()), index.row(), role);
    if (role != Qt::AccessibleTextRole || !value.toString().isEmpty()) return value;
    // What a screen reader says of the row: its own text, else what the
    // row shows (its widget's texts, in order).
    const QString shown = data(index, Qt::DisplayRole).toString();
    if (!shown.isEmpty() || !rowText) return shown;
    return rowText(index.row());
}

void PagedListModel::refreshAll() {
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

PagedListView::PagedListView(PagedLoader *loader, PagedListModel::RoleData roleData, QWidget *parent)
    : QListView(parent), loader_(loader), model_(new PagedListModel(loader, std::move(roleData), this)) {
    setModel(model_);
    model_->rowText = [this](int row) {
        QStringList parts;
        if (QWidget *w = indexWidget(model_->index(row, 0)))
            for (QLabel *l : w->findChildren<QLabel *>())
                if (!l->text().trimmed().isEmpty() && !l->isHidden()) parts << l->text().trimmed();
        return parts.join(QStringLiteral(", "));
    };
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { loader_->scrolled(value, verticalScrollBar()->maximum()); });
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowActivated(index.row()); });
    // The rows go before the reload's first page comes: keep where the
    // reader was, and stand there again once that page is laid out.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (keptScrollValue_ < 0) keptScrollValue_ = verticalScrollBar()->value();
    });
    connect(loader_, &PagedLoader::pageRead, this, [this] {
        if (keptScrollValue_ < 0) return;
        const int kept = keptScrollValue_;
        keptScrollValue_ = -1;
        doItemsLayout();
        verticalScrollBar()->setValue(kept);
    });
}

void PagedListView::setEndRoom(int pixels) {
    const int room = qMax(0, pixels);
    if (room == endRoom_) return;  // nothing to lay out again
    endRoom_ = room;
    updateGeometries();
}

void PagedListView::updateGeometries() {
    // One pass at a time: what a pass changes (the scroll bar shown or
    // hidden, the viewport resized) comes back here while it runs, and
    // would lay the rows out again from inside their own layout, and so on
    // for good. The pass in progress reads the final sizes itself.
    if (inGeometries_) {
        geometriesAgain_ = true;
        return;
    }
    inGeometries_ = true;
    for (int pass = 0; pass < 3; ++pass) {  // the sizes settle in two passes at most
        geometriesAgain_ = false;
        QListView::updateGeometries();
        if (endRoom_ > 0 && model_->rowCount() > 0) {
            // The rows' height plus the room, beyond what the viewport shows.
            const int beyond = qMax(0, contentsSize().height() + endRoom_ - viewport()->height());
            if (verticalScrollBar()->minimum() != 0 || verticalScrollBar()->maximum() != beyond)
                verticalScrollBar()->setRange(0, beyond);
        }
        if (!geometriesAgain_) break;
    }
    inGeometries_ = false;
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
#include "moc_paged_list_view.cpp"
