#pragma once
// A minimal signal: views subscribe to model changes.
#include <functional>
#include <vector>

namespace ui {

template <typename... Args>
class Signal {
public:
    void connect(std::function<void(Args...)> slot) { slots_.push_back(std::move(slot)); }
    void operator()(Args... args) const {
        for (const auto& slot : slots_) slot(args...);
    }

private:
    std::vector<std::function<void(Args...)>> slots_;
};

}  // namespace ui
