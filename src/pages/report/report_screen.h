#pragma once
#include "ui/app_theme.h"
#include "ui/hover_card.h"
#include <QWidget>

class AppBar;
class ElidedLabel;
class QLabel;
class QToolButton;

// One report of the hub: the icon in a tinted circle, the title (one line)
// and the description (at most two lines); a tap opens the report.
class ReportCard : public HoverCard {
    Q_OBJECT
public:
    ReportCard(const QString &icon, const QColor &accent, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &description);
    QString title() const;
    QString description() const;

private:
    ElidedLabel *title_;
    QLabel *description_;
};

// Route "/ReportScreen": the entry page of the reports, two cards that open
// the profit and loss report and the product stock report. It keeps no
// state; its colours come from the theme it is built with.
class ReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportScreen(const ThemeData &theme, QWidget *parent = nullptr);

    AppBar *appBar() const { return bar_; }
    QToolButton *filterButton() const { return filter_; }
    ReportCard *profitLossCard() const { return profitLoss_; }
    ReportCard *stockCard() const { return stock_; }
    QLabel *heading() const { return heading_; }
    QLabel *subheading() const { return subheading_; }

    // The translation of the key, or the fallback when the language has none.
    static QString safeTranslate(const QString &key, const QString &fallback = {});

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void open(const QString &route);

    ThemeData theme_;
    AppBar *bar_;
    QToolButton *filter_;
    QLabel *heading_;
    QLabel *subheading_;
    ReportCard *profitLoss_;
    ReportCard *stock_;
    bool focused_ = false;
};
