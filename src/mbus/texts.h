#pragma once
// The texts of one decoded telegram in one place: the record list, report rows and report lines
// are views into it (or into the static tables), so a telegram costs a handful of allocations
// instead of one per text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mbus {

class TextStore {
public:
    TextStore() { scratch_.reserve(kScratch); }
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of `text` that stays where it is until the store goes.
    std::string_view add(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) grow(text.size());
        char* at = free_;
        std::memcpy(at, text.data(), text.size());
        free_ += text.size();
        left_ -= text.size();
        return {at, text.size()};
    }

    // A string to build one text in before `add`; kept between texts so it allocates once.
    std::string& scratch() {
        scratch_.clear();
        return scratch_;
    }
    std::string_view addScratch() { return add(scratch_); }

private:
    static constexpr std::size_t kFirstChunk = 1024;
    static constexpr std::size_t kScratch = 256;  // longer than nearly every report line

    void grow(std::size_t need) {
        const std::size_t size = std::max(need, kFirstChunk << std::min<std::size_t>(chunks_.size(), 6));
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = chunks_.back().get();
        left_ = size;
    }

    // The first chunk lives inside the store, so one allocation holds the store and most telegrams.
    char first_[kFirstChunk];
    char* free_ = first_;
    std::size_t left_ = kFirstChunk;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::string scratch_;
};

}  // namespace mbus
