#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace dialmera {

// Answers every message box that opens with one key, and remembers what each asked. The box is a real
// one, answered from inside its own event loop, as a user's key press would be.
class BoxAnswerer {
public:
    explicit BoxAnswerer(Qt::Key key) : Key(key) {
        Poll.setInterval(20);
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == Answered)
                return;
            Answered = box;
            Texts << box->text();
            QTest::keyClick(box, Key);
        });
        Poll.start();
    }

    QStringList Texts;

private:
    Qt::Key Key;
    QTimer Poll;
    QMessageBox* Answered = nullptr;
};

} // namespace dialmera
