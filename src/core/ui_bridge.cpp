#include "core/ui_bridge.h"

#include <QElapsedTimer>
#include <QTimer>

UiBridge::UiBridge() : context_(new QObject) {}

UiBridge::~UiBridge() {
    shutdown();
    *alive_ = false;
}

void UiBridge::post(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    ++*pending_;
    steps_.push_back(std::move(step));
    if (drain_due_) return;
    drain_due_ = true;
    QMetaObject::invokeMethod(context_, [this] { drain(); }, Qt::QueuedConnection);
}

// Steps in their order until the slice is used up; the rest wait for the
// next pass of the event loop (a timer, so that paint and input events
// queued meanwhile come first).
void UiBridge::drain() {
    // A step may end the bridge's owner, and the bridge with it.
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const std::shared_ptr<std::atomic<int>> pending = pending_;
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!context_ || steps_.empty()) {
                drain_due_ = false;
                return;
            }
            if (slice.elapsed() >= kSlice.count()) {
                QTimer::singleShot(0, context_, [this] { drain(); });
                return;
            }
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step();
        --*pending;
        if (!*alive) return;
    }
}

int UiBridge::pending() const { return pending_->load(); }

bool UiBridge::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void UiBridge::shutdown() {
    QObject* context = nullptr;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        closed_ = true;
        context = context_;
        context_ = nullptr;
        dropped.swap(steps_);
        drain_due_ = false;
    }
    // Dropping the steps still queued breaks the promises of waiting reads.
    dropped.clear();
    delete context;
    *pending_ = 0;
}
