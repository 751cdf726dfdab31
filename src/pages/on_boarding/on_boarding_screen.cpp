/*
 * Paints the on-boarding placeholder: a white page with a rectangle and both its diagonals in the
 * theme's sketch colour.
 */
#include "pages/on_boarding/on_boarding_screen.h"
#include "ui/app_theme.h"
#include <QPainter>

OnBoardingScreen::OnBoardingScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onBoardingScreen"));
}

void OnBoardingScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // Inset by one pixel so the edges of the 2 px pen are not clipped at the border.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(AppTheme::roles().sketch, 2));
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}
#include "moc_on_boarding_screen.cpp"
