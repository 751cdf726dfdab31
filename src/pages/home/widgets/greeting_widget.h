#pragma once
#include <QWidget>

class ElidedLabel;

// The dashboard's greeting card: a user icon and "welcome" + " " + the user's
// name on one line. A click shows "welcome_message" for 2 seconds. It slides
// down from half its height above and fades in over 1 second when first shown.
class GreetingWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredHeight = 48;

    explicit GreetingWidget(const QString &name, QWidget *parent = nullptr);
    void setName(const QString &name);
    ElidedLabel *label() const { return label_; }
    QWidget *card() const { return card_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString name_;
    QWidget *card_;
    ElidedLabel *label_;
};
