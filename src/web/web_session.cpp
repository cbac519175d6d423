/*
 * Keeps one browser session's state: its page, the commands queued for the browser, its generated
 * files and its identity. While a SessionScope is open, ShowPage only parks the new page, and
 * CommitPendingPage must be called later to install it; outside a scope the page is installed at
 * once. Commands pile up until TakeCommands empties the list. The map of generated files has its
 * own mutex, and a file leaves the disk together with its entry. End releases everything and also
 * runs from the destructor.
 */
#include "web/web_session.h"

#include "base/ascii.h"
#include "web/control.h"
#include "web/page.h"
#include "web/text_util.h"
#include "web/web_application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace hw::web {

namespace {
thread_local WebSession* currentSession = nullptr;
}  // namespace

// Scopes nest: each remembers the session that was current on this thread and puts it back when it
// closes. The depth tells ShowPage that an event is running; closing the last scope does not
// install a parked page.
SessionScope::SessionScope(WebSession& session) : session_(session), previous_(currentSession)
{
    currentSession = &session;
    ++session_.eventDepth_;
}

SessionScope::~SessionScope()
{
    --session_.eventDepth_;
    currentSession = previous_;
}

WebSession* WebSession::Current()
{
    return currentSession;
}

WebSession::WebSession(WebApplication& application, std::string id, bool secure, std::string userAgent)
    : application_(application),
      id_(std::move(id)),
      csrfToken_(RandomHex(16)),
      secure_(secure),
      userAgent_(std::move(userAgent)),
      lastAccess_(Clock::now().time_since_epoch().count())
{}

WebSession::~WebSession()
{
    End();
}

std::string WebSession::RequestCookie(std::string_view name) const
{
    const auto it = requestCookies_.find(name);
    return it == requestCookies_.end() ? std::string() : it->second;
}

void WebSession::Touch()
{
    lastAccess_ = Clock::now().time_since_epoch().count();
}

Page& WebSession::CurrentPage() const
{
    if (page_ == nullptr)
        throw std::logic_error("The session has no page");
    return *page_;
}

void WebSession::ShowPage(std::unique_ptr<Page> page)
{
    if (page == nullptr)
        throw std::invalid_argument("ShowPage needs a page");
    // The count detects nested calls. If page A takes number 1 and its Create shows page B, B
    // takes number 2 and is parked or installed; back in A's call 1 no longer equals 2, so A is
    // dropped.
    int showNumber = ++showCount_;
    page->Create();
    // A page whose Create showed yet another page gives way to it.
    if (showNumber != showCount_)
        return;
    pendingPage_ = std::move(page);
    // Inside an event the current page's own code may still be running, and installing the new
    // page would destroy it.
    if (eventDepth_ == 0)
        CommitPendingPage();
}

void WebSession::DiscardPendingPage()
{
    pendingPage_.reset();
}

bool WebSession::CommitPendingPage()
{
    if (pendingPage_ == nullptr)
        return false;
    // The old page is destroyed only after the new one is in place, so CurrentPage never finds a
    // gap while the old page's destructor runs.
    std::unique_ptr<Page> old = std::move(page_);
    page_ = std::move(pendingPage_);
    old.reset();
    return true;
}

void WebSession::Terminate(std::string text)
{
    terminated_ = true;
    terminateText_ = std::move(text);
}

void WebSession::ShowMessage(std::string text)
{
    commands_.push_back({ClientCommand::Kind::Message, std::move(text)});
}

static bool IsAllowedWindowUrl(std::string_view url)
{
    // A colon marks a scheme only when no slash comes before it: "/a:b" is a plain path, while
    // "javascript:x" has a scheme and is refused. "//host/x" has none but is refused too, as it
    // would lead to another host.
    std::size_t colon = url.find(':');
    std::size_t slash = url.find('/');
    bool hasScheme = colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
    if (!hasScheme)
        return !url.starts_with("//");
    const std::string scheme = AsciiLowerCase(url.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

void WebSession::OpenNewWindow(std::string url)
{
    if (!IsAllowedWindowUrl(url))
        throw std::invalid_argument("Only http and https addresses open in a new window: " + url);
    commands_.push_back({ClientCommand::Kind::OpenWindow, std::move(url)});
}

void WebSession::SubmitClick(std::string controlId, std::string arg, bool validate)
{
    commands_.push_back({ClientCommand::Kind::SubmitClick, std::move(controlId), std::move(arg), validate});
}

void WebSession::Focus(const Control& control)
{
    commands_.push_back({ClientCommand::Kind::Focus, control.Name()});
}

std::vector<ClientCommand> WebSession::TakeCommands()
{
    return std::exchange(commands_, {});
}

static bool IsPlainExtension(std::string_view extension)
{
    return !extension.empty() && extension.size() <= 10 &&
           std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Reserves a name and does not create the file; the caller writes it at the returned path. For
// "pdf" and "rep" the name is REP, random hex and ".pdf"; the disk name has "hw-" in front, while
// the map and the URL use the name without it.
CacheFile WebSession::NewCacheFile(std::string_view extension, std::string_view prefix)
{
    if (!IsPlainExtension(extension))
        throw std::invalid_argument("A cache file extension is letters and digits only");
    if (!prefix.empty() && !IsPlainExtension(prefix))
        throw std::invalid_argument("A cache file prefix is letters and digits only");
    std::string name;
    for (unsigned char c : prefix)
        name += static_cast<char>(std::toupper(c));
    name += RandomHex(16) + "." + std::string(extension);
    std::filesystem::path path = application_.Settings().cacheFolder / ("hw-" + name);
    {
        std::lock_guard lock(cacheMutex_);
        cacheFiles_[name] = {path, Clock::now()};
    }
    return {path, "/$/cache/" + name};
}

std::string WebSession::AddCacheFile(const std::filesystem::path& file, std::string_view prefix)
{
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    CacheFile target = NewCacheFile(extension.empty() ? "bin" : extension, prefix);
    std::error_code error;
    // A rename cannot cross file systems, hence the fallback. If the copy fails as well it throws,
    // and the original stays where it was.
    std::filesystem::rename(file, target.path, error);
    if (error) {
        // Another file system: copy, then remove the original.
        std::filesystem::copy_file(file, target.path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(file, error);
    }
    return target.url;
}

std::optional<std::filesystem::path> WebSession::CachedFile(std::string_view name) const
{
    std::lock_guard lock(cacheMutex_);
    auto it = cacheFiles_.find(name);
    if (it == cacheFiles_.end())
        return std::nullopt;
    return it->second.path;
}

void WebSession::DropExpiredCacheFiles(Clock::time_point createdBefore)
{
    std::lock_guard lock(cacheMutex_);
    for (auto it = cacheFiles_.begin(); it != cacheFiles_.end();) {
        if (it->second.created < createdBefore) {
            std::error_code ignored;  // a file never written is fine
            std::filesystem::remove(it->second.path, ignored);
            it = cacheFiles_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<WebSession::CacheListing> WebSession::CacheEntries() const
{
    std::lock_guard lock(cacheMutex_);
    std::vector<CacheListing> entries;
    for (const auto& [name, entry] : cacheFiles_) {
        std::error_code error;
        // A reserved file may not be written yet; file_size then reports an error, and the entry
        // is listed with size 0.
        const std::uintmax_t size = std::filesystem::file_size(entry.path, error);
        entries.push_back({name, entry.created, error ? 0 : size});
    }
    return entries;
}

void WebSession::DropCacheFile(std::string_view name)
{
    std::lock_guard lock(cacheMutex_);
    auto it = cacheFiles_.find(name);
    if (it == cacheFiles_.end())
        return;
    std::error_code ignored;
    std::filesystem::remove(it->second.path, ignored);
    cacheFiles_.erase(it);
}

void WebSession::RegenerateId()
{
    std::string oldId = id_;
    // The id must change before Rekey, which is handed only the old one beside the session. The
    // new token also means that tokens in pages drawn earlier no longer match.
    id_ = RandomHex(16);
    csrfToken_ = RandomHex(16);
    idChanged_ = true;
    application_.Rekey(*this, oldId);
}

void WebSession::AtRequestEnd(std::function<void()> action)
{
    requestEndActions_.push_back(std::move(action));
}

void WebSession::RunRequestEndActions()
{
    // The list is moved out first, so an action that registers another adds to a fresh list and
    // not to the one being walked; that one waits for the next run.
    for (auto& action : std::exchange(requestEndActions_, {})) {
        try {
            action();
        } catch (const std::exception& e) {
            // Called as a request unwinds: nothing above could act on the failure.
            std::fprintf(stderr, "Ending a request failed: %s\n", e.what());
        }
    }
}

// May run twice, as the destructor calls it again: by then the containers are empty and the
// pointers null.
void WebSession::End()
{
    ended_ = true;
    // What they would release goes with the session's objects below.
    requestEndActions_.clear();
    pendingPage_.reset();
    page_.reset();  // before the application's object, which pages may use
    data_.reset();
    commands_.clear();
    // Every file was created before the largest time point, so this removes them all, whatever
    // their age.
    DropExpiredCacheFiles(Clock::time_point::max());
}

}  // namespace hw::web
