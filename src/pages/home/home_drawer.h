#pragma once
#include "states/home_state.h"
#include "ui/scrim_overlay.h"
#include <QList>
#include <QVariantAnimation>
#include <functional>

class QLabel;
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
    // The attendance button under the entries, hidden until shown here:
    // its label ("check_in" / "check_out" translated), whether the user is
    // clocked in (its colours), the time since the check-in under it, and
    // whether a clock flow runs (pressing does nothing then).
    void setAttendance(const QString &label, bool clockedIn, const QString &elapsed, bool busy);
    QPushButton *attendanceButton() const { return attendance_; }
    QLabel *attendanceElapsed() const { return elapsed_; }
    void open();
    // Slides out and deletes itself.
    void close();

signals:
    void closed();
    void attendancePressed();

protected:
    void dismiss() override { close(); }
    void hostResized() override { place(); }

private:
    void place();
    QWidget *buildHeader();
    QWidget *buildEntries(const QList<MenuItem> &entries, const std::function<void(HomeEntry)> &onEntry);

    QWidget *panel_;
    QList<QPushButton *> buttons_;
    QPushButton *attendance_ = nullptr;
    QLabel *elapsed_ = nullptr;
    QVariantAnimation slide_;
    qreal shown_ = 0;  // 0: outside, 1: in place
    bool closing_ = false;
};
