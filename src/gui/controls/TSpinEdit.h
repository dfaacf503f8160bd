#pragma once

#include <QSpinBox>

namespace dialmera {

// A number field with up/down arrows whose text takes any whole number; the value read from it is
// brought within its bounds, and a text that is not a whole number counts as the minimum.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TSpinEdit(QWidget* parent, const QString& name, const QRect& geometry, int minimum, int maximum);

    // The typed number within the bounds.
    int Value() const;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
};

} // namespace dialmera
