/*
 * Builds the dashboard's navigation panel on a dimming overlay and moves it with a single
 * animation. The constructor stacks the header, a scrolling column of entry buttons with a hidden
 * attendance button and elapsed label, a divider and a version line. slide_ drives shown_ from 0
 * to 1 in open() and back to 0 in close(), and every animation step calls place() to set the
 * panel's geometry and the dimming. Only a finished closing animation hides the overlay, emits
 * closed() and deletes it. The attendance button appears only after the first setAttendance()
 * call.
 */
#include "pages/home/home_drawer.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The page becomes the overlay's parent; without one, open() does nothing. onEntry is copied into
// each entry button's click handler.
HomeDrawer::HomeDrawer(const QList<MenuItem> &entries, std::function<void(HomeEntry)> onEntry, QWidget *page)
    : ScrimOverlay(page) {
    setObjectName(QStringLiteral("homeDrawer"));
    setAccessibleName(translate(QStringLiteral("open_menu")));
    const ThemeData &t = AppTheme::lightTheme();

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("drawerPanel"));
    AppTheme::setRole(panel_, "sheet");
    setPanel(panel_);
    // The overlay starts undimmed; from here on place() sets the dimming to match shown_ at every
    // step.
    setDimming(0);
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    column->addWidget(buildHeader());

    auto *scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    QWidget *list = buildEntries(entries, onEntry);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *divider = new QFrame(panel_);
    divider->setFrameShape(QFrame::HLine);
    AppTheme::setRole(divider, "rule");
    column->addWidget(divider);
    auto *version = new QLabel(translate(QStringLiteral("version")), panel_);
    version->setObjectName(QStringLiteral("drawerVersion"));
    version->setContentsMargins(20, 10, 20, 0);
    AppTheme::getTextStyle(t.textTheme.bodySmall, t.onSurface, 12, 500, 0.2, true).applyTo(version);
    column->addWidget(version);

    slide_.setParent(this);  // a child, so a look over the window finds it moving
    // Opening takes 220 ms; close() shortens this to 160 ms for the way out.
    slide_.setDuration(220);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    // Each step stores the fraction shown and repositions the panel, so geometry and dimming track
    // the animation frame by frame.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shown_ = v.toReal();
        place();
    });
    // finished also fires at the end of opening. closing_ marks the only case in which the drawer
    // tears itself down.
    connect(&slide_, &QVariantAnimation::finished, this, [this] {
        if (!closing_) return;
        hide();
        emit closed();
        // Deletion is deferred until control returns to the event loop, so the object outlives
        // this handler; the dashboard's guarded pointer to it then becomes null.
        deleteLater();
    });
}

// The drawer's head: the product's name and what it is for.
QWidget *HomeDrawer::buildHeader() {
    const ThemeData &t = AppTheme::lightTheme();
    auto *header = new QWidget(panel_);
    header->setObjectName(QStringLiteral("drawerHeader"));
    AppTheme::setRole(header, "drawerHeader");
    header->setMinimumHeight(140);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 20, 20, 18);
    headerColumn->setSpacing(4);
    // The stretch pushes the title and subtitle to the bottom of the header, which is at least 140
    // px tall.
    headerColumn->addStretch(1);
    auto *title = new QLabel(QStringLiteral("Tillvoro Desk"), header);
    title->setObjectName(QStringLiteral("drawerTitle"));
    AppTheme::getTextStyle(t.textTheme.headlineSmall, t.onPrimary, 24, 800, 0.2).applyTo(title);
    headerColumn->addWidget(title);
    auto *subtitle = new QLabel(translate(QStringLiteral("manage_your_business")), header);
    subtitle->setObjectName(QStringLiteral("drawerSubtitle"));
    AppTheme::getTextStyle(t.textTheme.bodyMedium, QColor(255, 255, 255, 220), 14, 500, 0.2).applyTo(subtitle);
    headerColumn->addWidget(subtitle);
    return header;
}

// The entries, then attendance once its status is known.
QWidget *HomeDrawer::buildEntries(const QList<MenuItem> &entries, const std::function<void(HomeEntry)> &onEntry) {
    const ThemeData &t = AppTheme::lightTheme();
    // The list is created without a parent; the scroll area takes ownership when it receives it.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("drawerEntries"));
    list->setAutoFillBackground(false);
    auto *entryColumn = new QVBoxLayout(list);
    entryColumn->setContentsMargins(8, 8, 8, 8);
    entryColumn->setSpacing(2);
    for (const MenuItem &item : entries) {
        auto *b = new QPushButton(AppIcons::icon(item.icon, t.primary), translate(item.name), list);
        // entryButton() finds a button by this "drawer_" plus name-key object name.
        b->setObjectName(QStringLiteral("drawer_") + item.name);
        b->setIconSize({22, 22});
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(46);
        b->setFont(AppTheme::getTextStyle(t.textTheme.titleSmall, t.onSurface, 15, 600, 0.1).font());
        AppTheme::setRole(b, "menuEntry");
        const HomeEntry entry = item.entry;
        // The drawer starts closing before the entry is handed over. An empty onEntry is skipped.
        connect(b, &QPushButton::clicked, this, [this, entry, onEntry] {
            close();
            if (onEntry) onEntry(entry);
        });
        entryColumn->addWidget(b);
        buttons_ << b;
    }
    // Attendance: shown once the status is known.
    attendance_ = new QPushButton(list);
    attendance_->setObjectName(QStringLiteral("attendanceButton"));
    attendance_->setCursor(Qt::PointingHandCursor);
    attendance_->setMinimumHeight(44);
    attendance_->setIcon(AppIcons::icon(QStringLiteral("clock"), t.onPrimary));
    attendance_->setIconSize({20, 20});
    // The button stays hidden until setAttendance() gives it a label and colours.
    attendance_->hide();
    connect(attendance_, &QPushButton::clicked, this, &HomeDrawer::attendancePressed);
    entryColumn->addSpacing(10);
    entryColumn->addWidget(attendance_);
    elapsed_ = new QLabel(list);
    elapsed_->setObjectName(QStringLiteral("attendanceElapsed"));
    elapsed_->setAlignment(Qt::AlignCenter);
    AppTheme::getTextStyle(t.textTheme.bodyMedium, t.primary, 15, 700, 0.5).applyTo(elapsed_);
    elapsed_->hide();
    entryColumn->addWidget(elapsed_);
    entryColumn->addStretch(1);
    return list;
}

// Linear search over the entry buttons; returns the first button whose object name matches, or
// null when no entry has that key.
QPushButton *HomeDrawer::entryButton(const QString &nameKey) const {
    for (QPushButton *b : buttons_)
        if (b->objectName() == QStringLiteral("drawer_") + nameKey) return b;
    return nullptr;
}

void HomeDrawer::setAttendance(const QString &label, bool clockedIn, const QString &elapsed, bool busy) {
    const ThemeData &t = AppTheme::lightTheme();
    // When clocked in, the outlined button uses the primary colour; otherwise the filled button
    // uses onPrimary. The icon and the text share this colour.
    const QColor text = clockedIn ? t.primary : t.onPrimary;
    attendance_->setText(label);
    attendance_->setIcon(AppIcons::icon(QStringLiteral("clock"), text));
    // While a clock flow is busy, the button is disabled, so pressing it emits nothing.
    attendance_->setEnabled(!busy);
    // Clocked in: the outline that clocks out; else the filled key that clocks in.
    AppTheme::setRole(attendance_, clockedIn ? "outline" : "primary");
    AppTheme::setText(attendance_, text, 15, 800);
    attendance_->show();
    elapsed_->setText(elapsed);
    // An empty elapsed text hides the label instead of leaving a blank line.
    elapsed_->setVisible(!elapsed.isEmpty());
}

void HomeDrawer::open() {
    if (!parentWidget()) return;
    cover();
    slide_.setStartValue(0.0);
    slide_.setEndValue(1.0);
    slide_.start();
}

void HomeDrawer::close() {
    // A second close() while one is running is ignored, so the animation is not restarted.
    if (closing_) return;
    closing_ = true;
    uncover();
    // The animation restarts from the current fraction, so closing mid-open reverses from that
    // point: at shown_ 0.4 it slides from 0.4 to 0.0 in 160 ms.
    slide_.stop();
    slide_.setStartValue(shown_);
    slide_.setEndValue(0.0);
    slide_.setDuration(160);
    slide_.start();
}

void HomeDrawer::place() {
    // The panel width is capped so that at least 56 px of the page stays visible. Example: an
    // overlay 300 px wide gives w = min(304, 244) = 244.
    const int w = qMin(panelWidth, width() - 56);
    // With w 304 and shown_ 0.5, hidden = 152, so half the panel is off screen.
    const int hidden = qRound((1 - shown_) * w);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Left to right, the panel moves in from x = -hidden. Right to left, it starts at width - w +
    // hidden and slides in from the right edge.
    const int x = rtl ? width() - w + hidden : -hidden;
    panel_->setGeometry(x, 0, w, height());
    setDimming(shown_);
}
#include "moc_home_drawer.cpp"
