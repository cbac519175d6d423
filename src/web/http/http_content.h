// What the transport does to answer bodies before they are written: gzip for clients that
// accept it, and static files kept in memory so that a file answer is one write, not a header
// write followed by disk reads. Kept apart from the Beast code to keep builds short.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>

namespace hw::web {

// The gzip form of `data` (RFC 1952), at zlib's `level` (1 fastest ... 9 smallest).
std::string GzipCompress(std::string_view data, int level);

// True when an If-None-Match value names `tag` (a quoted entity tag) or is "*"; weak tags
// ("W/...") match their strong form, as the header's weak comparison wants.
bool IfNoneMatchHits(std::string_view ifNoneMatch, std::string_view tag);

// True when an Accept-Encoding value allows gzip: the token "gzip" (or "*") without q=0.
bool AcceptsGzip(std::string_view acceptEncoding);

// Text worth compressing: text/*, JavaScript, JSON, XML and SVG.
bool IsCompressibleType(std::string_view contentType);

// Answers smaller than this go out as they are: gzip would save less than a packet.
constexpr std::size_t kMinCompressBytes = 512;

// Static files held in memory with their gzip form (made on first demand), checked against the
// file's size, modification time and inode on every use so that a replaced file is served anew.
// Thread-safe; the total held is bounded (the cache starts afresh when it would grow past it).
class FileCache {
public:
    using Bytes = std::shared_ptr<const std::string>;

    FileCache(std::size_t capacityBytes, std::size_t maxFileBytes)
        : capacityBytes_(capacityBytes), maxFileBytes_(maxFileBytes)
    {}

    // NotHeld: asked for memory only, and the file (or the gzip form asked for) is not there yet.
    enum class Status { Cached, TooLarge, Missing, NotHeld };
    struct Content {
        Status status = Status::Missing;
        Bytes bytes;  // when Cached: the file, or its gzip form when asked for and smaller
        bool gzipped = false;
        std::string tag;  // when Cached or TooLarge: the entity tag of this version and form
    };
    // Load reads and packs what is not held yet; MemoryOnly never does (for the I/O thread).
    enum class Fill { Load, MemoryOnly };

    // The file's content; `gzip`: its gzip form when that is smaller.
    Content Get(const std::string& path, bool gzip, Fill fill = Fill::Load);

private:
    struct Entry {
        off_t size = 0;
        timespec modified{};
        ino_t inode = 0;
        Bytes plain;
        Bytes gzipped;  // null until first asked for
        bool gzipChecked = false;
        std::string plainTag, gzipTag;  // entity tags of the two forms
    };

    // The entry of `path` when it still matches the file on disk; null otherwise. Under mutex_.
    Entry* Current(const std::string& path, const struct stat& info);
    // Holds a freshly read version of `path`, replacing an older one. Under mutex_.
    Entry& Hold(const std::string& path, const struct stat& info, std::string data);
    // The gzip form of `plain`, kept with its entry unless the file changed meanwhile. Packs
    // outside the lock, which the I/O threads take for every file they answer: two requests may
    // pack the same new file at once, and the first to finish is kept.
    Content Packed(const std::string& path, Bytes plain, std::string plainTag, std::string gzipTag);

    std::size_t capacityBytes_, maxFileBytes_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t heldBytes_ = 0;
};

}  // namespace hw::web
