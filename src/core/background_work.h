#pragma once
// The one way the program works in the background. Every job runs on a
// thread of this object's own pool and gets a stop token; every result comes
// back to the UI thread through deliver() or ask(), addressed to a receiver:
// a result whose receiver is gone by its turn is dropped, so no step runs on
// an object that no longer exists. The owner's destruction asks every job to
// stop, drops every result not yet delivered, releases every job waiting on
// an answer, and waits for the jobs to end, so that no thread outlives the
// objects it works for and the process leaves main normally.
//
// Results run in the order they were delivered, in slices of a few
// milliseconds: however many are waiting, the window paints and answers
// between slices.
//
// Jobs are expected to end soon after a stop was asked: everything they wait
// for (sleeps, sockets, child processes, the secret store) watches the token.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class BackgroundWork {
public:
    using Job = std::function<void(std::stop_token)>;
    using Receiver = QPointer<QObject>;

    BackgroundWork();  // on the UI thread, where results are delivered
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Any thread, jobs included. After stop() the job still runs, with its
    // token already stopped, so that it can do what a stopped job must.
    void start(Job job);
    // Every job has ended or rests (see rest()).
    bool idle() const;
    // Jobs at work: not ended and not resting.
    int busy() const;
    // UI thread: asks every job to stop, drops the results not yet run and
    // releases the jobs waiting in ask().
    void stop();
    bool stopped() const;
    // Waits up to `limit` for every job to end; true when they all did.
    bool wait(std::chrono::milliseconds limit);

    // A job's sleep; false when the stop came first.
    static bool sleep(const std::stop_token& stop, std::chrono::milliseconds delay);
    // The same for a job that lives on but has nothing to do meanwhile (the
    // status sweep between its runs): it counts as idle while it rests.
    bool rest(const std::stop_token& stop, std::chrono::milliseconds delay);
    // The same for a job that waits on something of its own: while one of
    // these lives, its job counts as resting.
    class Resting {
    public:
        explicit Resting(BackgroundWork& work);
        ~Resting();
        Resting(const Resting&) = delete;
        Resting& operator=(const Resting&) = delete;

    private:
        BackgroundWork& work_;
    };

    // Any thread: `step` runs on the UI thread unless `receiver` is gone by
    // its turn or the work was stopped. Make the receiver's QPointer on the
    // UI thread (when the job starts) and hand the copy to the job.
    void deliver(const Receiver& receiver, std::function<void()> step);
    // Jobs only (waiting on the UI thread would dead-lock): `step` runs on
    // the UI thread and its answer comes back; nothing when the receiver
    // went or the work stopped first.
    template <class T>
    std::optional<T> ask(const Receiver& receiver, std::function<T()> step) {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> answer = promise->get_future();
        // A step dropped destroys the promise, which wakes us; so the step
        // must hold the only reference to it.
        deliver(receiver, [promise = std::move(promise), step = std::move(step)] { promise->set_value(step()); });
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }
    // Results delivered and not yet run or dropped.
    int pending() const;

    // How long one slice of results may run on the UI thread.
    static constexpr std::chrono::milliseconds kSlice{8};

private:
    void run_next_job();  // a pool thread
    void drain();         // UI thread

    struct Step {
        Receiver receiver;
        std::function<void()> run;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::stop_source stop_;
    std::deque<Job> starting_;  // handed to the pool, not yet taken by a thread
    int running_ = 0;
    int resting_ = 0;

    // What results are drained on; deleted at stop, which drops the drains
    // Qt still holds for it.
    QObject* context_;
    std::deque<Step> steps_;
    bool drain_due_ = false;  // a slice is scheduled
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    // Last: its destruction waits for the threads, which use all of the above.
    QThreadPool pool_;
};
