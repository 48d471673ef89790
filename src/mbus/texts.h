#pragma once
// The texts of one decoded telegram in one place: the record list, report rows and report lines
// are views into it (or into the static tables), so a telegram costs a handful of allocations
// instead of one per text.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mbus {

class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of `text` that stays where it is until the store goes.
    std::string_view add(std::string_view text) {
        if (text.empty()) return {};
        char* at = allocate(text.size());
        std::memcpy(at, text.data(), text.size());
        return {at, text.size()};
    }

    // Room for a text of `size` chars that the caller writes in place: a text whose length is
    // known before it is made goes into the store once, without a scratch copy.
    char* allocate(std::size_t size) {
        if (size > left_) grow(size);
        char* at = free_;
        free_ += size;
        left_ -= size;
        return at;
    }

    // A string to build one text in before `add`; kept between texts, so only a text longer than
    // the string's own room (15 chars) ever allocates, and once.
    std::string& scratch() {
        scratch_.clear();
        return scratch_;
    }
    std::string_view addScratch() { return add(scratch_); }

private:
    // The store and its shared_ptr's control block stay under 1 KiB, a size malloc serves from its
    // fastest bins; most table decodes' texts fit in it.
    static constexpr std::size_t kFirstChunk = 896;

    void grow(std::size_t need) {
        const std::size_t chunks = chunk_ ? older_.size() + 1 : 0;
        const std::size_t size = std::max(need, kFirstChunk << std::min<std::size_t>(chunks, 6));
        if (chunk_) older_.push_back(std::move(chunk_));
        chunk_ = std::make_unique_for_overwrite<char[]>(size);
        free_ = chunk_.get();
        left_ = size;
    }

    // The first chunk lives inside the store, so one allocation holds the store and most telegrams.
    char first_[kFirstChunk];
    char* free_ = first_;
    std::size_t left_ = kFirstChunk;
    std::unique_ptr<char[]> chunk_;  // the one in use after the first; the vector only for long stores
    std::vector<std::unique_ptr<char[]>> older_;
    std::string scratch_;
};

// Rows whose texts are views into a TextStore (or into the static tables), held together with
// that store: every copy of the list keeps the store alive, so a list taken out of a result is
// safe. A row is reached only through a list that is still there: on a temporary list, element
// access and iteration are deleted, so `auto row = decodeTelegram(...).records[0];` does not
// compile. The rows a producer adds must point into this store or into static storage.
template <typename Row>
class StoredRows {
    using Rows = std::vector<Row>;

public:
    using value_type = Row;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const Row&;
    using const_reference = const Row&;
    using const_iterator = typename Rows::const_iterator;
    using iterator = const_iterator;

    StoredRows() = default;
    explicit StoredRows(std::shared_ptr<const TextStore> texts) : texts_(std::move(texts)) {}

    bool empty() const { return rows_.empty(); }
    size_type size() const { return rows_.size(); }

    const_iterator begin() const& { return rows_.begin(); }
    const_iterator end() const& { return rows_.end(); }
    const Row& operator[](size_type i) const& { return rows_[i]; }
    const Row& at(size_type i) const& { return rows_.at(i); }
    const Row& front() const& { return rows_.front(); }
    const Row& back() const& { return rows_.back(); }
    // The rows as a vector, for a reader that takes one (the report window).
    const Rows& rows() const& { return rows_; }
    const std::shared_ptr<const TextStore>& texts() const { return texts_; }

    const_iterator begin() const&& = delete;
    const_iterator end() const&& = delete;
    const Row& operator[](size_type) const&& = delete;
    const Row& at(size_type) const&& = delete;
    const Row& front() const&& = delete;
    const Row& back() const&& = delete;
    const Rows& rows() const&& = delete;

    // The producer's side.
    void reserve(size_type n) & { rows_.reserve(n); }
    template <typename... Args>
    Row& emplace_back(Args&&... args) & {
        return rows_.emplace_back(std::forward<Args>(args)...);
    }
    void push_back(const Row& row) & { rows_.push_back(row); }
    template <typename It>
    void insert(const_iterator at, It first, It last) & {
        rows_.insert(at, first, last);
    }
    void insert(const_iterator at, const Row& row) & { rows_.insert(at, row); }

    friend bool operator==(const StoredRows& a, const StoredRows& b) { return a.rows_ == b.rows_; }
    friend bool operator==(const StoredRows& a, const Rows& b) { return a.rows_ == b; }

private:
    std::shared_ptr<const TextStore> texts_;
    Rows rows_;
};

}  // namespace mbus
