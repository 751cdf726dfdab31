// A screen with one colour of its own: the look check must name it.
#include "pages/screen.h"

void Screen::build() {
    AppTheme::setRole(card_, "card");
    title_->setText(QStringLiteral("#1 on the list"));
    note_->setPalette(palette(QColor(0xE3, 0xE7, 0xEF)));
}
