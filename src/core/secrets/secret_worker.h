#pragma once
// Where commands ask the secret store, so that a store that is slow or does
// not answer never holds the window. Jobs run one after the other (the store
// serves one caller at a time anyway) in one job of the background work that
// waits for them; what a job returns runs afterwards on the UI thread, unless
// this worker is gone by then.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "core/background_work.h"

namespace secrets {

class SecretWorker {
public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation()>;

    // On the UI thread; its loop runs as a job of `work`.
    explicit SecretWorker(BackgroundWork& work);
    // Lets the job under way end (each store call gives up in a few
    // seconds), drops the ones waiting and what finished jobs left to run.
    ~SecretWorker();
    SecretWorker(const SecretWorker&) = delete;
    SecretWorker& operator=(const SecretWorker&) = delete;

    void run(Job job);
    // Nothing waiting, running, or left to run on the UI thread.
    bool idle() const;

private:
    void loop(const std::stop_token& stop);

    BackgroundWork& work_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    int unfinished_ = 0;  // jobs queued or running, and continuations not yet run
    bool stopping_ = false;
    bool ended_ = false;                 // the loop is over
    std::unique_ptr<QObject> receiver_;  // continuations are delivered to it
};

}  // namespace secrets
