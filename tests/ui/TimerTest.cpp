// Timer objects: starting, stopping, re-timing and routing of ticks.
#include "TimerX.h"

#include <QElapsedTimer>
#include <QtTest>

class TimerTest : public QObject {
    Q_OBJECT

    // Pumps the event loop for ms milliseconds.
    static void run(int ms)
    {
        QElapsedTimer t;
        t.start();
        // processEvents returns once no events remain or after 5 ms, so the loop keeps polling
        // until ms have passed and timers fire in between.
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private slots:
    // Runs after every test, so each test must disable every timer it enabled or it fails here.
    void cleanup() { QCOMPARE(RunningTimerCount(), 0); }

    void enabledWithoutIntervalStartsNothing()
    {
        auto t = TimerX::New();
        int ticks = 0;
        t->OnTimer([&ticks] { ++ticks; });
        t->Enabled(true);
        // An identifier of 0 means no system timer: Enabled alone starts nothing until an interval
        // is set.
        QCOMPARE(t->TimerID(), 0);
        run(40);
        QCOMPARE(ticks, 0);
        // Setting the interval on an already enabled timer is what starts it.
        t->Interval(10);
        QVERIFY(t->TimerID() != 0);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 1000);
        t->Enabled(false);
        QCOMPARE(t->TimerID(), 0);
    }

    void intervalZeroStopsAndRestartsWithNewId()
    {
        auto t = TimerX::New();
        int ticks = 0;
        t->OnTimer([&ticks] { ++ticks; });
        t->Interval(10);
        t->Enabled(true);
        const int32_t first = t->TimerID();
        QVERIFY(first != 0);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 1000);

        // Interval 0 stops the system timer but leaves Enabled set, so a later non-zero interval
        // restarts it on its own.
        t->Interval(0);
        QCOMPARE(t->TimerID(), 0);
        QVERIFY(t->Enabled()); // still enabled, only idle
        const int stopped = ticks;
        run(60);
        QCOMPARE(ticks, stopped);

        t->Interval(10);
        QVERIFY(t->TimerID() != 0);
        // A restart gets a fresh identifier, not the one it had before it went idle.
        QVERIFY(t->TimerID() != first);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > stopped, 1000);
        t->Enabled(false);
    }

    void enablingTwiceStartsOneTimer()
    {
        auto t = TimerX::New();
        t->Interval(1000);
        t->Enabled(true);
        const int32_t id = t->TimerID();
        // A second Enabled(true) and a new interval both keep the running timer and its
        // identifier; the count stays at 1.
        t->Enabled(true);
        QCOMPARE(t->TimerID(), id);
        QCOMPARE(RunningTimerCount(), 1);
        t->Interval(500); // re-timed, same timer
        QCOMPARE(t->TimerID(), id);
        QCOMPARE(RunningTimerCount(), 1);
        t->Enabled(false);
    }

    void twoTimersTickApart()
    {
        auto fast = TimerX::New();
        auto slow = TimerX::New();
        int fastTicks = 0, slowTicks = 0;
        fast->OnTimer([&fastTicks] { ++fastTicks; });
        slow->OnTimer([&slowTicks] { ++slowTicks; });
        fast->Interval(10);
        slow->Interval(100);
        fast->Enabled(true);
        slow->Enabled(true);
        QVERIFY(fast->TimerID() != slow->TimerID());
        QCOMPARE(RunningTimerCount(), 2);
        run(350);
        fast->Enabled(false);
        slow->Enabled(false);
        // At 100 ms over 350 ms about 3 slow ticks are due; the range 1 to 4 allows for
        // scheduling. The 10 ms timer should manage more than twice as many.
        QVERIFY2(slowTicks >= 1 && slowTicks <= 4, qPrintable(QString::number(slowTicks)));
        QVERIFY2(fastTicks > 2 * slowTicks, qPrintable(QStringLiteral("%1 %2").arg(fastTicks).arg(slowTicks)));

        // A tick of one identifier reaches only that timer.
        fast->Interval(100000);
        // Intervals this long never fire during the check, so every tick seen below comes from the
        // direct TimerProc calls.
        slow->Interval(100000);
        fast->Enabled(true);
        slow->Enabled(true);
        const int f = fastTicks, s = slowTicks;
        // TimerProc dispatches a tick by identifier to the matching timer's handler.
        TimerProc(slow->TimerID());
        QCOMPARE(slowTicks, s + 1);
        QCOMPARE(fastTicks, f);
        // An identifier no timer owns is ignored.
        TimerProc(-5); // unknown: nothing happens
        fast->Enabled(false);
        slow->Enabled(false);
    }

    void droppedRunningTimerKeepsTicking()
    {
        int ticks = 0;
        std::weak_ptr<TimerX> weak;
        {
            auto t = TimerX::New();
            t->OnTimer([&ticks] { ++ticks; });
            t->Interval(10);
            t->Enabled(true);
            weak = t;
        }
        // While running, the timer table keeps its own reference, so the timer outlives the last
        // shared_ptr from the test.
        QVERIFY(!weak.expired());
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 1, 1000);
        weak.lock()->Enabled(false);
        // Disabling drops the table's reference, and with it the last one.
        QVERIFY(weak.expired()); // the table let go of it
    }

    void failingHandlerIsSwallowedAndTimerGoesOn()
    {
        auto t = TimerX::New();
        int ticks = 0;
        t->OnTimer([&ticks] {
            ++ticks;
            // The exception must not escape the tick; ticks > 2 proves the timer kept firing after
            // each throw.
            throw std::runtime_error("handler failed");
        });
        t->Interval(10);
        t->Enabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 2, 1000);
        t->Enabled(false);
    }

    void handlerMayStopItsOwnTimer()
    {
        int ticks = 0;
        auto t = TimerX::New();
        TimerX* raw = t.get();
        t->OnTimer([&ticks, raw] {
            ++ticks;
            // Disabling from inside the handler releases the table's reference, which is the only
            // one left after t.reset(), while the tick is still being dispatched.
            raw->Enabled(false);
        });
        t->Interval(10);
        t->Enabled(true);
        t.reset(); // only the table holds it now
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 1000);
        run(50);
        // 50 ms more without a second tick shows the self-stop took effect at once.
        QCOMPARE(ticks, 1);
    }

    void tagIsPlainStorage()
    {
        auto t = TimerX::New();
        t->Tag(QStringLiteral("elapsed"));
        QCOMPARE(t->Tag(), QStringLiteral("elapsed"));
        // Setting Tag does not start a timer.
        QCOMPARE(t->TimerID(), 0);
    }
};

QTEST_GUILESS_MAIN(TimerTest)
#include "TimerTest.moc"
