#pragma once
// A wait that must notice a stop is made of short slices: next() gives the
// next slice's length in milliseconds, or 0 once the time is up or a stop
// was asked. Inside the platform layer only.
#include <algorithm>
#include <chrono>
#include <stop_token>

namespace platform {

class WaitSlices {
public:
    WaitSlices(int total_ms, std::stop_token stop)
        : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms)), stop_(std::move(stop)) {}

    int next() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stop_.stop_requested()) return 0;
        return static_cast<int>(std::min<long long>(left.count(), 50));
    }

private:
    std::chrono::steady_clock::time_point deadline_;
    std::stop_token stop_;
};

}  // namespace platform
