#include "core/secrets/secret_worker.h"

#include <QMetaObject>

namespace secrets {

SecretWorker::SecretWorker() : receiver_(std::make_unique<QObject>()), thread_([this] { loop(); }) {}

SecretWorker::~SecretWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
    receiver_.reset();  // its posted continuations go with it
}

void SecretWorker::run(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ++unfinished_;
    }
    wake_.notify_one();
}

bool SecretWorker::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unfinished_ == 0;
}

void SecretWorker::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Continuation then = job();
        QMetaObject::invokeMethod(
            receiver_.get(),
            [this, then = std::move(then)] {
                if (then) then();
                std::lock_guard<std::mutex> lock(mutex_);
                --unfinished_;
            },
            Qt::QueuedConnection);
    }
}

}  // namespace secrets
