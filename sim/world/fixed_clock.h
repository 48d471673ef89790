#pragma once
// A settable local clock, optionally moving with virtual time, and fixed locale formats.
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace sim {

class VirtualScheduler;

class FixedClock : public platform::Clock {
public:
    // Starts at 2026-12-20 10:30:15.000, a Sunday.
    explicit FixedClock(const VirtualScheduler* scheduler = nullptr);

    platform::DateTime now() const override;
    // The day of week is derived from the date; the given one is ignored.
    void set(const platform::DateTime& dt);
    // While advancing, now() is the set time plus the virtual time passed since set() or this call.
    void setAdvancing(bool advancing);

private:
    std::int64_t virtualNow() const;

    mutable std::mutex mutex_;
    const VirtualScheduler* scheduler_;
    platform::DateTime base_;
    std::int64_t baseVirtualMs_ = 0;
    bool advancing_ = false;
};

// Normalises a date and time that may run over (61 seconds, 25 hours...) and moves it by ms.
platform::DateTime addMilliseconds(const platform::DateTime& dt, std::int64_t ms);

class FixedLocale : public platform::Locale {
public:
    // "dd.MM.yyyy"
    std::string shortDate(const platform::DateTime& dt) const override;
    // "HH:mm:ss"
    std::string longTime(const platform::DateTime& dt) const override;
    char decimalSeparator() const override { return decimal_; }
    void setDecimalSeparator(char c) { decimal_ = c; }

private:
    char decimal_ = '.';
};

}  // namespace sim
