#pragma once
// The thread on which commands ask the secret store, so that a store that is
// slow or does not answer never holds the window. Jobs run one after the
// other (the store serves one caller at a time anyway); what a job returns
// runs afterwards on the thread that made the worker, unless the worker is
// gone by then.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace secrets {

class SecretWorker {
public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation()>;

    SecretWorker();
    // Lets the job under way end (each store call gives up in a few
    // seconds), drops the ones waiting and what finished jobs left to run.
    ~SecretWorker();
    SecretWorker(const SecretWorker&) = delete;
    SecretWorker& operator=(const SecretWorker&) = delete;

    void run(Job job);
    // Nothing waiting, running, or left to run on the maker's thread.
    bool idle() const;

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    int unfinished_ = 0;  // jobs queued or running, and continuations not yet run
    bool stopping_ = false;
    std::unique_ptr<QObject> receiver_;  // continuations are posted to it
    std::thread thread_;                 // last: started once the rest is ready
};

}  // namespace secrets
