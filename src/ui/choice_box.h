#pragma once
#include <QColor>
#include <QComboBox>

// The drop-down of the screens: rounded, with the project's own chevron, and
// a signal just before its list opens (a screen may lock a choice there).
// Its choice changes only from its open list (or the keys while it has the
// focus), never by the wheel turned over it closed.
// Two tones: Light on white cards and pages, OnPrimary on the app bar (white
// text on a veil of white over the bar's colour). Whatever the tone, the list
// that opens is drawn light: dark text on white, the entry under the mouse
// or the keys on a pale tint, square corners without a frame mark.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    enum class Tone { Light, OnPrimary };
    explicit ChoiceBox(QWidget *parent = nullptr, Tone tone = Tone::Light);
    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    void setArrowColor(const QColor &color);
    void showPopup() override;

    // The style of the list of any drop-down (also used for plain QComboBox).
    static QString popupStyleSheet();
    // Draws the list of a plain drop-down the way ChoiceBox draws its own.
    static void stylePopup(QComboBox *box);
    // Keeps the open list of a drop-down inside its window.
    static void keepPopupInWindow(QComboBox *box);

signals:
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent *event) override;
    // A closed drop-down keeps its choice under the wheel: the turn goes on
    // to the page beneath (which scrolls); only the open list takes it.
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyTone();

    Tone tone_;
    QColor arrow_;
};
