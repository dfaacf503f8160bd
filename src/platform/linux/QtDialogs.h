/*
 * Message boxes made with Qt: an error is shown and left open, while the other calls return only
 * once their box is closed.
 */
#pragma once

#include "platform/Dialogs.h"

namespace dialmera {

class QtDialogs : public Dialogs {
public:
    bool Confirm(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& title, const QString& text) override;
    void Message(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    void FatalError(QWidget* parent, const QString& text) override;
};

} // namespace dialmera
