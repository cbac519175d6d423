#pragma once
// Serialises reading, deciding on and rewriting the shared options file across the sessions of
// this process (a mutex) and across processes that share the data folder (an advisory lock).
// The options file itself is replaced by a rename on every save, so the advisory lock is taken
// on a companion file beside it ("TBHourwise.ini.lock"), which is never replaced.
#include <mutex>
#include <string>

namespace hw {

class SharedOptionsLock {
public:
    // Blocks until both locks are held. A lock file that cannot be opened (a read-only data
    // folder) leaves only the process lock: nothing could be written there either.
    explicit SharedOptionsLock(const std::string& optionsFile);
    ~SharedOptionsLock();
    SharedOptionsLock(const SharedOptionsLock&) = delete;
    SharedOptionsLock& operator=(const SharedOptionsLock&) = delete;

private:
    std::unique_lock<std::mutex> processLock_;
    int fd_ = -1;
};

}  // namespace hw
