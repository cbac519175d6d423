/*
 * Prepares answer bodies: it judges whether gzip is accepted and worthwhile, compresses, matches
 * entity tags and keeps files in memory. FileCache::Get stats the path and looks for a matching
 * entry; failing that, it reads the file and stores it through Hold, and a gzip request may go on
 * to Packed. The entries and their byte count are shared under mutex_, which is released while a
 * file is read or compressed, so an entry pointer must not be used across that gap. Callers get
 * shared pointers, so the bytes outlive the removal of their entry.
 */
#include "web/http/http_content.h"

#include "base/ascii.h"
#include "web/http/file_handle.h"

#include <fmt/format.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace hw::web {

namespace {

// Owns a deflate stream for the length of one compression.
class Deflater {
public:
    explicit Deflater(int level)
    {
        // 15 + 16: the largest window, with a gzip wrapper instead of a zlib one.
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib could not start a gzip stream");
    }
    ~Deflater() { deflateEnd(&stream_); }
    // A copy would pass the same zlib state to deflateEnd twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    // Zeroed because deflateInit2 reads the allocator fields; null there selects zlib's own
    // allocation functions.
    z_stream stream_{};
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "q=0", "q=0.0", "q=0.000" refuse a coding; any other weight accepts it.
bool IsZeroWeight(std::string_view parameters)
{
    while (!parameters.empty()) {
        const auto end = parameters.find(';');
        std::string_view parameter = Trim(parameters.substr(0, end));
        parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
        if (parameter.size() < 2 || !EqualsIgnoreCase(parameter.substr(0, 2), "q="))
            continue;
        std::string_view weight = Trim(parameter.substr(2));
        // Zero means a leading '0' with nothing but zeros and dots after it: "0.000" gives true,
        // while "0.5" stops at the '5' and gives false. An empty weight counts as acceptance.
        return !weight.empty() && weight.front() == '0' && weight.find_first_not_of("0.", 0) == std::string_view::npos;
    }
    return false;
}

std::optional<std::string> ReadWholeFile(int fd, std::size_t size)
{
    std::string data(size, '\0');
    std::size_t done = 0;
    // A read may return fewer bytes than asked for, so each pass continues at done. An interrupted
    // read is retried; any other error, or the end of the file before size bytes, gives nullopt.
    while (done < size) {
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;  // shrank under us: treat as gone, the next request sees it anew
        done += static_cast<std::size_t>(n);
    }
    return data;
}

struct FileRead {
    FileCache::Status status = FileCache::Status::Missing;
    struct stat info {};  // of the file actually read
    std::string data;
};

// The file's bytes with the identity of the version read (it may have changed since a stat).
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    // The status starts as Missing, so the early returns for a failed open, a non-regular file or
    // a short read need not set it.
    FileRead read;
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // fstat asks about the open descriptor, not the path, so the identity belongs to the bytes
    // read below even if the path is replaced meanwhile.
    if (file.get() < 0 || ::fstat(file.get(), &read.info) != 0 || !S_ISREG(read.info.st_mode))
        return read;
    // Checked again although Get has compared the size, because the file may have grown since that
    // stat.
    if (static_cast<std::size_t>(read.info.st_size) > maxBytes) {
        read.status = FileCache::Status::TooLarge;
        return read;
    }
    auto data = ReadWholeFile(file.get(), static_cast<std::size_t>(read.info.st_size));
    if (!data)
        return read;
    read.status = FileCache::Status::Cached;
    read.data = std::move(*data);
    return read;
}

// Nanoseconds are compared too, which tells apart two writes within one second; the inode catches
// a file replaced by another of the same size and time.
bool SameFile(const struct stat& info, off_t size, const timespec& modified, ino_t inode)
{
    return info.st_size == size && info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec &&
           info.st_ino == inode;
}

// The entity tag of one version of a file, named by its size, modification time and inode (what
// the cache checks to tell a replaced file); the gzip form is another representation.
std::string EntityTag(const struct stat& info, bool gzipped)
{
    // Size 255, time 16 s and 10 ns, inode 4096 give "ff-10.a-1000", quotes included; the gzip
    // form ends in -gz inside the quotes.
    return fmt::format("\"{:x}-{:x}.{:x}-{:x}{}\"", info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                       info.st_ino, gzipped ? "-gz" : "");
}

}  // namespace

std::string GzipCompress(std::string_view data, int level)
{
    Deflater deflater(level);
    // The bound depends on the stream's settings, so it is asked for after the stream has been set
    // up.
    std::string out(deflateBound(deflater.get(), static_cast<uLong>(data.size())), '\0');
    // The cast only satisfies zlib's non-const input pointer; deflate does not write to its input.
    deflater->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    deflater->avail_in = static_cast<uInt>(data.size());
    deflater->next_out = reinterpret_cast<Bytef*>(out.data());
    deflater->avail_out = static_cast<uInt>(out.size());
    // deflateBound leaves room for the whole stream, so one call finishes it.
    if (deflate(deflater.get(), Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib could not finish a gzip stream");
    // The buffer was sized for the worst case; total_out is the length really written.
    out.resize(deflater->total_out);
    return out;
}

bool AcceptsGzip(std::string_view acceptEncoding)
{
    while (!acceptEncoding.empty()) {
        const auto end = acceptEncoding.find(',');
        std::string_view item = Trim(acceptEncoding.substr(0, end));
        acceptEncoding = end == std::string_view::npos ? std::string_view() : acceptEncoding.substr(end + 1);
        const auto semicolon = item.find(';');
        const std::string_view coding = Trim(item.substr(0, semicolon));
        if (!EqualsIgnoreCase(coding, "gzip") && coding != "*")
            continue;
        // For "br, gzip;q=0.5" the first item is skipped, and the second passes "q=0.5" to
        // IsZeroWeight, which is false, so gzip is accepted.
        return semicolon == std::string_view::npos || !IsZeroWeight(item.substr(semicolon + 1));
    }
    return false;
}

bool IsCompressibleType(std::string_view contentType)
{
    // Parameters are cut off first, so "application/json; charset=utf-8" still equals the bare
    // type below.
    contentType = Trim(contentType.substr(0, contentType.find(';')));
    return StartsWithIgnoreCase(contentType, "text/") || EqualsIgnoreCase(contentType, "application/javascript") ||
           EqualsIgnoreCase(contentType, "application/json") || EqualsIgnoreCase(contentType, "application/xml") ||
           EqualsIgnoreCase(contentType, "image/svg+xml");
}

bool IfNoneMatchHits(std::string_view ifNoneMatch, std::string_view tag)
{
    while (!ifNoneMatch.empty()) {
        const auto end = ifNoneMatch.find(',');
        std::string_view item = Trim(ifNoneMatch.substr(0, end));
        ifNoneMatch = end == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(end + 1);
        // With the prefix gone, W/"a" compares equal to the tag "a"; the quotes take part in the
        // comparison.
        if (item.substr(0, 2) == "W/")
            item.remove_prefix(2);
        if (item == "*" || item == tag)
            return true;
    }
    return false;
}

FileCache::Entry* FileCache::Current(const std::string& path, const struct stat& info)
{
    auto it = entries_.find(path);
    // An outdated entry stays in the map here; Hold replaces it once the new version has been
    // read.
    if (it == entries_.end() || !SameFile(info, it->second.size, it->second.modified, it->second.inode))
        return nullptr;
    return &it->second;
}

FileCache::Entry& FileCache::Hold(const std::string& path, const struct stat& info, std::string data)
{
    Entry fresh{info.st_size,
                info.st_mtim,
                info.st_ino,
                std::make_shared<const std::string>(std::move(data)),
                nullptr,
                false,
                EntityTag(info, false),
                EntityTag(info, true)};
    if (heldBytes_ + fresh.plain->size() > capacityBytes_) {
        // This drops only the cache's references; an answer that still holds a Bytes pointer keeps
        // its data.
        entries_.clear();
        heldBytes_ = 0;
    }
    if (auto it = entries_.find(path); it != entries_.end()) {
        // Both forms of the old version were added to heldBytes_, so both are subtracted before
        // the entry goes.
        heldBytes_ -= it->second.plain->size() + (it->second.gzipped ? it->second.gzipped->size() : 0);
        entries_.erase(it);
    }
    heldBytes_ += fresh.plain->size();
    return entries_.emplace(path, std::move(fresh)).first->second;
}

FileCache::Content FileCache::Packed(const std::string& path, Bytes plain, std::string plainTag, std::string gzipTag)
{
    // This slow step comes before the lock, and works on bytes kept alive by the caller's shared
    // pointer.
    auto packed = std::make_shared<const std::string>(GzipCompress(*plain, 9));
    const bool smaller = packed->size() < plain->size();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    // Comparing pointers, not contents, shows whether the entry still holds the very version
    // packed here. After a reload or a clearing of the cache the result is not stored, and
    // gzipChecked keeps a second packer from adding its size again.
    if (it != entries_.end() && it->second.plain == plain && !it->second.gzipChecked) {
        // Set even when gzip did not help, so that later requests get the plain form without
        // compressing again.
        it->second.gzipChecked = true;
        if (smaller) {
            it->second.gzipped = packed;
            heldBytes_ += packed->size();
        }
    }
    // The answer is built from the arguments, not the entry, so bytes and tag belong together even
    // if the entry has changed or gone.
    if (smaller)
        return {Status::Cached, std::move(packed), true, std::move(gzipTag)};
    return {Status::Cached, std::move(plain), false, std::move(plainTag)};
}

FileCache::Content FileCache::Get(const std::string& path, bool gzip, Fill fill)
{
    // A stat is enough to tell whether the copy held is current; the file is opened only to read it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (static_cast<std::size_t>(info.st_size) > maxFileBytes_)
        return {Status::TooLarge, nullptr, false, EntityTag(info, false)};

    std::unique_lock lock(mutex_);
    Entry* entry = Current(path, info);
    if (entry == nullptr) {
        if (fill == Fill::MemoryOnly)
            return {Status::NotHeld, nullptr, false, {}};
        // Disk reads happen without the lock. Another thread may store the same path meanwhile;
        // Hold then replaces that entry.
        lock.unlock();
        auto read = ReadRegularFile(path, maxFileBytes_);
        if (read.status != Status::Cached)
            return {read.status, nullptr, false, {}};
        lock.lock();
        entry = &Hold(path, read.info, std::move(read.data));
    }
    if (!gzip)
        return {Status::Cached, entry->plain, false, entry->plainTag};
    // Checked with no gzip bytes means the packed form was not smaller, so the plain one is the
    // final answer.
    if (entry->gzipChecked)
        return entry->gzipped ? Content{Status::Cached, entry->gzipped, true, entry->gzipTag}
                              : Content{Status::Cached, entry->plain, false, entry->plainTag};
    if (fill == Fill::MemoryOnly)
        return {Status::NotHeld, nullptr, false, {}};
    // Copied while the lock is held, because the entry may be replaced or erased as soon as it is
    // released.
    Bytes plain = entry->plain;
    std::string plainTag = entry->plainTag, gzipTag = entry->gzipTag;
    lock.unlock();
    return Packed(path, std::move(plain), std::move(plainTag), std::move(gzipTag));
}

}  // namespace hw::web
