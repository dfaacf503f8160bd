#pragma once

#include "platform/InstanceGuard.h"

namespace dialmera {

// An instance that holds its locks unless the test says otherwise, and counts the writes announced to it.
class FakeInstanceGuard : public InstanceGuard {
public:
    TResult TryAcquire() override { return Start; }
    TResult BeforeDataWrite() override {
        ++DataWrites;
        return DataWrite;
    }
    QString Problem() const override { return Why; }

    TResult Start = TResult::Acquired;
    TResult DataWrite = TResult::Acquired;
    QString Why;
    int DataWrites = 0;
};

} // namespace dialmera
