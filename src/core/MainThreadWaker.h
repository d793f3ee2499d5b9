#pragma once

#include <QObject>
#include <functional>

namespace marlith {

// Runs one fixed procedure on the thread that created the waker (the main
// thread) each time Wake() is called from any thread. The wake carries no
// data: whatever the procedure works on is handed over by the caller under
// its own std::mutex or atomics, which thread checkers see. (A lambda posted
// through Qt's queue from another thread is handed over by Qt's own lock,
// which they cannot see, so its captures show as a race.) Wakes still
// waiting when the waker is destroyed are dropped.
class TMainThreadWaker : public QObject {
    Q_OBJECT

public:
    // Proc is fixed for the waker's life; set before any thread can wake it.
    explicit TMainThreadWaker(std::function<void()> Proc);

    // Asks the owning thread's event loop to run the procedure once. Safe
    // from any thread, also from the owning thread itself.
    void Wake();

private:
    Q_INVOKABLE void RunWoken();

    const std::function<void()> FProc;
};

} // namespace marlith
