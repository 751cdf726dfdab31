#pragma once
#include "helpers/paged_loader.h"
#include <QAbstractListModel>
#include <QListView>
#include <functional>

// The rows of a PagedLoader as an item model: a page appended is announced
// as rows inserted, so the view lays out and draws only what is new and
// visible; a long list (page 50 and on) costs no more per page than the first.
class PagedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // What a row shows for a role (Qt::DisplayRole and the screen's own roles).
    using RoleData = std::function<QVariant(const Json &row, int index, int role)>;

    PagedListModel(PagedLoader *loader, RoleData roleData, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    PagedLoader *loader() const { return loader_; }
    const Json &rowAt(int index) const { return loader_->rowAt(index); }
    // Every row may show something else (a mark, a symbol): redraw them.
    void refreshAll();
    // The text of a row a screen reader says when the row has none of its own.
    std::function<QString(int row)> rowText;

private:
    PagedLoader *loader_;
    RoleData roleData_;
};

// A list (or grid) view of a PagedLoader that reads the next page when the
// user scrolls to the end, and also when, after rows arrived or the view was
// resized, the rows do not fill the view (no scroll range: a tall window).
// Mouse clicks and Enter on the current row both report rowActivated. A
// reload keeps the reader's place: once its first page is shown the view
// stands at the scroll position it had before (as far as the rows reach).
class PagedListView : public QListView {
    Q_OBJECT
public:
    PagedListView(PagedLoader *loader, PagedListModel::RoleData roleData, QWidget *parent = nullptr);
    PagedListModel *pagedModel() const { return model_; }
    // The widgets its rows show, as W, top to bottom (a row without one is left out).
    template <class W>
    QList<W *> rowWidgets() const {
        QList<W *> out;
        for (int i = 0; i < model_->rowCount(); ++i)
            if (auto *w = qobject_cast<W *>(indexWidget(model_->index(i, 0)))) out << w;
        return out;
    }
    // Room below the last row (pixels), so a button floating over the list's
    // bottom covers nothing of it when the list is scrolled to its end.
    void setEndRoom(int pixels);
    int endRoom() const { return endRoom_; }

signals:
    void rowActivated(int row);

protected:
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void checkEnd();

    PagedLoader *loader_;
    PagedListModel *model_;
    bool checkQueued_ = false;
    bool inGeometries_ = false;
    bool geometriesAgain_ = false;
    int endRoom_ = 0;
    int keptScrollValue_ = -1;  // the position before a reload, until its first page is shown
};
