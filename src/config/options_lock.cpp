/*
 * Takes the process-wide mutex first and then an flock on the companion file, and gives them up in
 * the reverse order.
 */
#include "config/options_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace hw {
namespace {

std::mutex& ProcessMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

SharedOptionsLock::SharedOptionsLock(const std::string& optionsFile) : processLock_(ProcessMutex())
{
    fd_ = ::open((optionsFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    // A signal can interrupt the wait, so EINTR starts it again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
}

SharedOptionsLock::~SharedOptionsLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // releases the advisory lock
}

}  // namespace hw
