/*
 * Lets any run of digits stand in a number field while it is typed, and applies the bounds when
 * Value reads it.
 */
#include "gui/controls/TSpinEdit.h"

#include <algorithm>

namespace dialmera {

TSpinEdit::TSpinEdit(QWidget* parent, const QString& name, const QRect& geometry, int minimum, int maximum)
    : QSpinBox(parent) {
    setObjectName(name);
    setGeometry(geometry);
    setRange(minimum, maximum);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TSpinEdit::Value() const {
    bool ok = false;
    const int typed = text().trimmed().toInt(&ok);
    // With bounds 1 to 50, 99 gives 50; an empty text, or a number too large for an int, gives 1.
    return ok ? std::clamp(typed, minimum(), maximum()) : minimum();
}

QValidator::State TSpinEdit::validate(QString& text, int&) const {
    for (const QChar c : text)
        if (!c.isDigit())
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

} // namespace dialmera
