#pragma once
// The owner of the program's background threads. Every job runs on a thread
// this object keeps: it knows when all of them are idle, asks them all to
// stop at once through their stop token, and joins them, so that no thread
// outlives the objects it works for and the process leaves main normally.
// Jobs are expected to end soon after a stop was asked: everything they wait
// for (sleeps, sockets, child processes, the secret store) watches the token.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

class BackgroundWork {
public:
    using Job = std::function<void(std::stop_token)>;

    BackgroundWork() = default;
    // Asks every job to stop and waits for all of them.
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
    void stop();
    // Waits up to `limit` for every job to end; true when they all did.
    bool wait(std::chrono::milliseconds limit);

    // A job's sleep; false when the stop came first.
    static bool sleep(const std::stop_token& stop, std::chrono::milliseconds delay);
    // The same for a job that lives on but has nothing to do meanwhile (the
    // status sweep between its runs): it counts as idle while it rests.
    bool rest(const std::stop_token& stop, std::chrono::milliseconds delay);

private:
    struct Entry {
        std::thread thread;
        bool done = false;
    };
    // Joins the threads of jobs that ended; the caller holds mutex_.
    void reap();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::stop_source stop_;
    std::list<Entry> jobs_;
    int running_ = 0;
    int resting_ = 0;
};
