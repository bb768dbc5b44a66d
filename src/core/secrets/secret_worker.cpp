#include "core/secrets/secret_worker.h"

namespace secrets {

SecretWorker::SecretWorker(BackgroundWork& work) : work_(work), receiver_(std::make_unique<QObject>()) {
    work_.start([this](const std::stop_token& stop) { loop(stop); });
}

SecretWorker::~SecretWorker() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    wake_.notify_all();
    wake_.wait(lock, [this] { return ended_; });
    lock.unlock();
    receiver_.reset();  // its delivered continuations go with it
}

void SecretWorker::run(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ++unfinished_;
    }
    wake_.notify_all();
}

bool SecretWorker::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unfinished_ == 0;
}

void SecretWorker::loop(const std::stop_token& stop) {
    const BackgroundWork::Receiver receiver(receiver_.get());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        {
            // Waiting for a job is rest: the background work is idle then.
            BackgroundWork::Resting resting(work_);
            wake_.wait(lock, stop, [this] { return stopping_ || !jobs_.empty(); });
        }
        if (stopping_ || stop.stop_requested()) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Continuation then = job();
        work_.deliver(receiver, [this, then = std::move(then)] {
            if (then) then();
            std::lock_guard<std::mutex> done(mutex_);
            --unfinished_;
        });
        lock.lock();
    }
    ended_ = true;
    wake_.notify_all();
}

}  // namespace secrets
