#include "platform/linux/QtDialogs.h"

#include "platform/linux/ModalFront.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace dialmera {

namespace {
// The program's title, which its messages carry.
const QString Title = QStringLiteral("Dialmera");
} // namespace

bool QtDialogs::Confirm(QWidget* parent, const QString& text) {
    // Lines of the question are joined by a lone carriage return; the label breaks lines at line feeds.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), shown, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    ModalFront::Run(box);
    return box.clickedButton() == yes;
}

void QtDialogs::Information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    ModalFront::Run(box);
}

void QtDialogs::Message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Title, text, QMessageBox::Ok, parent);
    ModalFront::Run(box);
}

namespace {
// Shown and left: no event loop of its own, so a timer whose handler reported the error keeps firing.
QMessageBox* ShowError(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, Title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}
} // namespace

void QtDialogs::Error(QWidget* parent, const QString& text) {
    ShowError(parent, text);
}

void QtDialogs::Error(QWidget* parent, const QString& text, const QString& cause) {
    // Closed boxes delete themselves, and their pointers become null.
    if (QPointer<QMessageBox>& open = OpenReports[cause]; open && open->isVisible())
        open->setText(text);
    else
        open = ShowError(parent, text);
}

void QtDialogs::FatalError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok, parent);
    ModalFront::Run(box);
}

} // namespace dialmera
