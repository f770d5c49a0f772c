// The simulator's log as the page reads it: the latest lines, numbered, so
// that a reader asks only for what it has not seen. Any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace locksim {

class Journal {
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(std::move(line));
        if (lines_.size() > kKept) lines_.pop_front();
        ++total_;
    }

    // The lines numbered `from` on (counting from 0), of those still kept;
    // `next` becomes the number to ask for next time.
    std::vector<std::string> Since(std::uint64_t from, std::uint64_t &next) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const std::uint64_t first = total_ - lines_.size();
        if (from < first) from = first;
        if (from > total_) from = total_;  // a reader from an earlier run
        next = total_;
        return std::vector<std::string>(lines_.begin() + std::ptrdiff_t(from - first), lines_.end());
    }

private:
    static constexpr std::size_t kKept = 500;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::uint64_t total_ = 0;
};

}  // namespace locksim
