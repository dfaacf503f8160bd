/*
 * Shows Qt message boxes: both Error forms return at once, leaving a non-modal box that deletes
 * itself when closed, while the others run theirs through ModalFront.
 */
#pragma once

#include "platform/Dialogs.h"

#include <QMessageBox>
#include <QPointer>
#include <map>

namespace dialmera {

class QtDialogs : public Dialogs {
public:
    bool Confirm(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& title, const QString& text) override;
    void Message(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    // A cause whose box is still visible gets the new text there, not a second box.
    void Error(QWidget* parent, const QString& text, const QString& cause) override;
    void FatalError(QWidget* parent, const QString& text) override;

private:
    std::map<QString, QPointer<QMessageBox>> OpenReports; // by cause; null once the user has closed one
};

} // namespace dialmera
