#pragma once

#include <QString>

class QWidget;

namespace dialmera {

// Modal questions and notices. Tests answer them in advance instead of waiting on a real dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The confirmation: question sign, title "Confirm", "&Yes" (the default) and "&No". True only for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // An information notice with one "OK" button.
    virtual void Information(QWidget* parent, const QString& title, const QString& text) = 0;
    // A plain message with the program's title and one "OK" button.
    virtual void Message(QWidget* parent, const QString& text) = 0;
    // The report of an error that ended an operation. It never waits for the user: the program goes on,
    // and its timers keep running, while the report is open.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // The same for a failure that lasts, named by its cause: while the report of that cause is still open, it
    // shows the new text, and no second one opens beside it.
    virtual void Error(QWidget* parent, const QString& text, const QString& cause) = 0;
    // An error that keeps the program from starting, shown until the user dismisses it.
    virtual void FatalError(QWidget* parent, const QString& text) = 0;
};

} // namespace dialmera
