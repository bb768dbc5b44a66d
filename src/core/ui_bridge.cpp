#include "core/ui_bridge.h"

UiBridge::UiBridge() : context_(new QObject) {}

UiBridge::~UiBridge() { shutdown(); }

void UiBridge::post(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    QMetaObject::invokeMethod(context_, std::move(step), Qt::QueuedConnection);
}

bool UiBridge::wait_for(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return closed_; });
}

bool UiBridge::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void UiBridge::shutdown() {
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        closed_ = true;
        context = context_;
        context_ = nullptr;
    }
    wake_.notify_all();
    // Deleting the context discards the steps still queued for it, which
    // breaks the promises of waiting reads.
    delete context;
}
