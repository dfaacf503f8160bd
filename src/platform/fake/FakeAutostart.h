#pragma once

#include "core/common/Errors.h"
#include "platform/Autostart.h"

namespace dialmera {

// Records what start at login was set to; fails when the test says so.
class FakeAutostart : public Autostart {
public:
    void Set(bool on, const QString& executable) override {
        if (Fail)
            throw EInOutError(
                QStringLiteral("Не удалось записать файл автозапуска «autostart/Dialmera.desktop»: нет доступа."));
        ++Calls;
        On = on;
        Executable = executable;
    }
    bool Fail = false;
    int Calls = 0;
    bool On = false;
    QString Executable;
};

} // namespace dialmera
