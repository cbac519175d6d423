/*
 * Passes each line to the one sink of the process, which a mutex guards while it is set or copied.
 */
#include "mail/server_notice.h"

#include <mutex>
#include <utility>

namespace hw {
namespace {

struct NoticeSlot {
    std::mutex mutex;
    ServerNoticeSink sink;
};

NoticeSlot& Slot()
{
    static NoticeSlot slot;
    return slot;
}

}  // namespace

void SetServerNoticeSink(ServerNoticeSink sink)
{
    std::lock_guard lock(Slot().mutex);
    Slot().sink = std::move(sink);
}

void ServerNotice(const std::string& line)
{
    ServerNoticeSink sink;
    {
        std::lock_guard lock(Slot().mutex);
        // Copied so that the sink runs without the mutex held; a sink that itself calls
        // ServerNotice would otherwise lock it twice.
        sink = Slot().sink;
    }
    if (sink)
        sink(line);
}

}  // namespace hw
