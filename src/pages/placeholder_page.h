#pragma once
#include <QLabel>
#include <QWidget>

class AppBar;

// The stand-in page of a route whose screen a later version brings: the
// screen's title and a short notice, in the current language.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &routeName, QWidget *parent = nullptr);
    // A page that is no route of its own (a tab of the main layout), titled by a key.
    PlaceholderPage(const QString &name, const QString &titleKey, QWidget *parent = nullptr);
    const QString &routeName() const { return routeName_; }
    QString titleText() const;
    QString noticeText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString routeName_;
    QString titleKey_;
    AppBar *bar_;
    QLabel *title_;
    QLabel *notice_;
};
