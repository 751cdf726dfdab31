#pragma once
#include <QPointer>
#include <QWidget>

class PagedLoader;
class QLabel;
class QPushButton;

// The row under a server list while more pages may follow: a spinner while
// a page is on its way, "check_connectivity" beside an error icon when the
// machine is offline, a "retry" button after a page failed (the list asks
// again only then, or once by itself after a pause), nothing once the last
// page has been read (or while the list is empty). It follows the loader by
// itself.
class LoadMoreRow : public QWidget {
    Q_OBJECT
public:
    explicit LoadMoreRow(PagedLoader *loader, QWidget *parent = nullptr);
    QLabel *offlineText() const { return text_; }
    QWidget *spinner() const { return spinner_; }
    QPushButton *retryButton() const { return retry_; }
    void refresh();

private:
    QPointer<PagedLoader> loader_;
    QWidget *spinner_;
    QLabel *icon_;
    QLabel *text_;
    QPushButton *retry_;
};
