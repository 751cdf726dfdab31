#pragma once
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>

class LottieView;
class NetworkImage;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The empty-state view: the server's no-data picture (the "empty" animation
// in its place when the picture cannot be loaded) above the text "no_data".
class NoDataView : public QWidget {
    Q_OBJECT
public:
    explicit NoDataView(QWidget *parent = nullptr);
    QLabel *label() const { return label_; }
    NetworkImage *image() const { return image_; }
    // The animation shown in the picture's place (null while the picture may still load).
    LottieView *animation() const { return animation_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showAnimation();
    NetworkImage *image_;
    LottieView *animation_ = nullptr;
    QLabel *label_;
};

// The empty-state, loading and call-menu views shared by the screens.
namespace HelperViews {
QWidget *noDataWidget(QWidget *parent = nullptr);
// A spinner on a raised, rounded card, centred.
QWidget *loadingIndicator(QWidget *parent = nullptr);
// A menu button over a contact's numbers: absent entries (null or blank
// texts) and entries whose text is "null" are removed from the list first
// (the caller's list changes). kind "call" shows a
// telephone in the primary colour and opens a "tel:" link; "whatsApp" shows a
// green chat icon and opens a click-to-chat link; any other kind opens nothing.
QToolButton *callDropdown(QStringList &numbers, const QString &kind, QWidget *parent = nullptr);
// Today, tomorrow or all: three checkable segment keys in a row, named
// <namePrefix>0 to 2; pressed(i) on a click. The row, its keys in order.
QHBoxLayout *dayToggles(QWidget *parent, const QString &namePrefix, const std::function<void(int)> &pressed,
                        QList<QPushButton *> &keys);
}  // namespace HelperViews
