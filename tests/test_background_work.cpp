// The one way the program works in the background: jobs on the owner's
// pool, results back on the UI thread to a receiver, all of it stopped and
// waited for by the owner. Run under ThreadSanitizer too (scripts/test-tsan.sh),
// with the UI thread polling the idle state while jobs come and go.
#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <future>
#include <memory>

#include "core/background_work.h"

using namespace std::chrono_literals;

class BackgroundWorkTest : public QObject {
    Q_OBJECT

private slots:
    // Results run on the UI thread in their order; one whose receiver went
    // meanwhile is dropped, and so is everything after a stop.
    void results_reach_only_receivers_still_there() {
        QList<int> order;
        std::promise<void> delivered;
        BackgroundWork work;  // ends first: its jobs use what was made before it
        auto gone = std::make_unique<QObject>();
        QObject kept;
        work.start([&work, to_gone = BackgroundWork::Receiver(gone.get()), to_kept = BackgroundWork::Receiver(&kept),
                    &order, &delivered](const std::stop_token&) {
            for (int i = 0; i < 6; ++i) work.deliver(i % 2 ? to_gone : to_kept, [&order, i] { order.append(i); });
            delivered.set_value();
        });
        delivered.get_future().wait();
        gone.reset();
        QTRY_COMPARE(order, (QList<int>{0, 2, 4}));
        QTRY_COMPARE(work.pending(), 0);
        QTRY_VERIFY(work.idle());

        work.deliver(&kept, [&order] { order.append(99); });
        work.stop();
        QCoreApplication::processEvents();
        QCOMPARE(order.size(), 3);
        QVERIFY(work.stopped());
    }

    // A job waiting for the UI thread's answer gets it, or nothing once the
    // receiver went or the work stopped; it is never left waiting.
    void asks_are_answered_or_released() {
        std::promise<std::optional<int>> first, second;
        std::promise<void> go;
        QObject receiver;
        auto work = std::make_unique<BackgroundWork>();  // ends first, whatever happens
        work->start([w = work.get(), to = BackgroundWork::Receiver(&receiver), &first, &second,
                     again = go.get_future().share()](const std::stop_token& stop) {
            first.set_value(w->ask<int>(to, [] { return 7; }));
            while (again.wait_for(10ms) != std::future_status::ready && !stop.stop_requested()) {
            }
            second.set_value(w->ask<int>(to, [] { return 8; }));
        });
        std::future<std::optional<int>> answered = first.get_future();
        QTRY_VERIFY(answered.wait_for(0ms) == std::future_status::ready);
        QCOMPARE(answered.get(), std::optional<int>(7));
        std::future<std::optional<int>> released = second.get_future();
        go.set_value();  // no event is handled from here on: the ask waits
        work.reset();    // stops, drops the ask, waits for the job
        QCOMPARE(released.wait_for(0ms), std::future_status::ready);
        QCOMPARE(released.get(), std::optional<int>());
    }

    // The owner's end asks every job to stop and waits for each one: what a
    // job does after its stop is done before the owner is gone.
    void the_owner_waits_for_every_job() {
        std::atomic<int> ended{0};
        {
            BackgroundWork work;
            for (int i = 0; i < 8; ++i)
                work.start([&ended](const std::stop_token& stop) {
                    BackgroundWork::sleep(stop, 1h);
                    std::this_thread::sleep_for(5ms);
                    ++ended;
                });
            QTRY_COMPARE(work.busy(), 8);
        }
        QCOMPARE(ended.load(), 8);
    }

    // The UI thread reads the idle state while jobs start, rest, work and
    // end on the pool: every count it reads is one the jobs left whole.
    void idle_polled_while_jobs_come_and_go() {
        std::atomic<int> ended{0};
        BackgroundWork work;
        constexpr int kJobs = 200;
        std::thread starter([&work, &ended] {
            for (int i = 0; i < kJobs; ++i)
                work.start([&work, &ended, i](const std::stop_token& stop) {
                    if (i % 2) work.rest(stop, 1ms);
                    else work.start([&ended](const std::stop_token&) { ++ended; });
                    ++ended;
                });
        });
        int idle_seen = 0;
        while (ended.load() < kJobs + kJobs / 2) {
            idle_seen += work.idle() ? 1 : 0;
            QVERIFY(work.busy() >= 0);
        }
        starter.join();
        QTRY_VERIFY(work.idle());
        QCOMPARE(work.busy(), 0);
        Q_UNUSED(idle_seen);
    }
};

QTEST_GUILESS_MAIN(BackgroundWorkTest)
#include "test_background_work.moc"
