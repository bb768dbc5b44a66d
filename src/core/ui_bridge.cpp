#include "core/ui_bridge.h"

UiBridge::UiBridge() : context_(new QObject) {}

UiBridge::~UiBridge() { shutdown(); }

void UiBridge::post(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return;
    ++*pending_;
    QMetaObject::invokeMethod(
        context_,
        [step = std::move(step), pending = pending_] {
            step();
            --*pending;
        },
        Qt::QueuedConnection);
}

int UiBridge::pending() const { return pending_->load(); }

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
    // Deleting the context discards the steps still queued for it, which
    // breaks the promises of waiting reads.
    delete context;
    *pending_ = 0;
}
