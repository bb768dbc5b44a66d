#pragma once
// How background threads reach the UI thread. post() queues a step; read()
// queues a step and waits for its answer. After shutdown() nothing posted runs,
// and a waiting read() returns nothing instead of blocking forever. Steps run
// in slices of a few milliseconds: however many are waiting, the window paints
// and answers between slices.
#include <QObject>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class UiBridge {
public:
    UiBridge();  // on the UI thread
    ~UiBridge();
    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // Any thread. Steps run on the UI thread in the order they were posted.
    void post(std::function<void()> step);

    // Worker threads only (waiting on the UI thread would dead-lock).
    template <class T>
    std::optional<T> read(std::function<T()> step) {
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> answer = promise->get_future();
        // A step dropped at shutdown destroys the promise, which wakes us;
        // so the step must hold the only reference to it.
        post([promise = std::move(promise), step = std::move(step)] { promise->set_value(step()); });
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }

    bool closed() const;
    // Steps posted and not yet run.
    int pending() const;

    // UI thread: drops every pending step and releases waiting workers.
    void shutdown();

    // How long one slice of steps may run on the UI thread.
    static constexpr std::chrono::milliseconds kSlice{8};

private:
    void drain();  // UI thread
    mutable std::mutex mutex_;
    QObject* context_;
    bool closed_ = false;
    std::deque<std::function<void()>> steps_;
    bool drain_due_ = false;  // a slice is scheduled
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
