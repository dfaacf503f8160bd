#pragma once

#include "platform/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <map>

namespace dialmera {

// Answers confirmations from a queue the test fills (No when empty) and records every text shown.
class FakeDialogs : public Dialogs {
public:
    bool Confirm(QWidget*, const QString& text) override {
        Confirmations << text;
        // What happens meanwhile (a real question runs the event loop, and the timers with it).
        if (WhileAsking)
            WhileAsking();
        if (Answers.empty())
            return false;
        const bool yes = Answers.front();
        Answers.pop_front();
        return yes;
    }
    void Information(QWidget*, const QString& title, const QString& text) override {
        Notices << title + QLatin1Char('|') + text;
    }
    void Message(QWidget*, const QString& text) override { Messages << text; }
    void Error(QWidget*, const QString& text) override { Errors << text; }
    // Recorded in Errors too; the report of a cause stays open until the test dismisses it.
    void Error(QWidget*, const QString& text, const QString& cause) override {
        Errors << text;
        if (!OpenReports.contains(cause))
            ++Opened[cause];
        OpenReports[cause] = text;
    }
    void Dismiss(const QString& cause) { OpenReports.erase(cause); }
    void FatalError(QWidget*, const QString& text) override { FatalErrors << text; }

    std::deque<bool> Answers;
    std::function<void()> WhileAsking;
    QStringList Confirmations;
    QStringList Notices;
    QStringList Messages;
    QStringList Errors;
    std::map<QString, QString> OpenReports; // by cause: the text it shows now
    std::map<QString, int> Opened;          // by cause: how many reports were opened
    QStringList FatalErrors;
};

} // namespace dialmera
