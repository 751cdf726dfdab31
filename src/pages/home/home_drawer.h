#pragma once
#include "states/home_state.h"
#include "ui/scrim_overlay.h"
#include <QList>
#include <QVariantAnimation>
#include <functional>

class QPushButton;

// The dashboard's navigation drawer: a panel sliding in from the leading
// edge over a dimmed page, holding the header ("Tillvoro Desk" and
// "manage_your_business"), one button per entry, a divider and the version.
// The dashboard builds a new one each time it opens. Choosing an entry
// closes the drawer at once and hands the entry over; Escape or a click on
// the dimmed page closes it.
class HomeDrawer : public ScrimOverlay {
    Q_OBJECT
public:
    static constexpr int panelWidth = 304;

    HomeDrawer(const QList<MenuItem> &entries, std::function<void(HomeEntry)> onEntry, QWidget *page);

    QWidget *panel() const { return panel_; }
    // The entries' buttons, in order.
    const QList<QPushButton *> &entryButtons() const { return buttons_; }
    QPushButton *entryButton(const QString &nameKey) const;
    void open();
    // Slides out and deletes itself.
    void close();

signals:
    void closed();

protected:
    void dismiss() override { close(); }
    void hostResized() override { place(); }

private:
    void place();

    QWidget *panel_;
    QList<QPushButton *> buttons_;
    QVariantAnimation slide_;
    qreal shown_ = 0;  // 0: outside, 1: in place
    bool closing_ = false;
};
