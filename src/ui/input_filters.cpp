#include "ui/input_filters.h"
#include "money.h"
#include <QLineEdit>

TruncatingFilter::TruncatingFilter(const QString &pattern, QObject *parent)
    : QValidator(parent), pattern_(QStringLiteral("^(?:%1)").arg(pattern)) {}

QString TruncatingFilter::leadingMatch(const QString &text) const {
    const QRegularExpressionMatch m = pattern_.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

QValidator::State TruncatingFilter::validate(QString &input, int &pos) const {
    const QString kept = leadingMatch(input);
    if (kept.size() != input.size()) {
        input = kept;
        pos = std::min<int>(pos, int(input.size()));
    }
    return Acceptable;
}

TruncatingFilter *TruncatingFilter::amount(QObject *parent, int decimals) {
    if (decimals < 0) decimals = Money::precision();
    const QString fraction = decimals > 0 ? QStringLiteral("(?:\\.\\d{0,%1})?").arg(decimals) : QString();
    return new TruncatingFilter(QStringLiteral("\\d*") + fraction, parent);
}

TruncatingFilter *TruncatingFilter::digits(QObject *parent) {
    return new TruncatingFilter(QStringLiteral("\\d*"), parent);
}

void setAmountFilter(QLineEdit *field, int decimals) {
    field->setValidator(TruncatingFilter::amount(field, decimals));
}
