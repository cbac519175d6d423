// Posted events are the one way a browser changes a page. Any body posted to the event routes,
// with the session's token and page (as a browser sends them) or without, must be answered with
// a status, leave the page drawable, and crash nothing: form decoding, the event's fields, the
// values for every kind of control, handlers and the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "web/demo_pages.h"
#include "web/web_application.h"

namespace {

using namespace hw::web;

WebApplication& Application()
{
    static testing::Journal journal;
    static std::unique_ptr<WebApplication> application = testing::MakeDemoApplication(journal);
    return *application;
}

HttpRequest Request(std::string method, std::string path, const std::string& sessionId, std::string body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.target = path;
    request.path = std::move(path);
    request.headers = {{"cookie", std::string(WebApplication::kSessionCookie) + "=" + sessionId},
                       {"content-type", "application/x-www-form-urlencoded"}};
    request.body = std::move(body);
    request.remoteAddress = "127.0.0.1";
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the route and whether the browser's own fields follow the input.
    const uint8_t mode = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    WebApplication& application = Application();
    std::shared_ptr<WebSession> session = application.NewSession(false, "Fuzzer", "127.0.0.1");
    const std::string id = session->Id();
    if (mode & 1)
        body += "&__csrf=" + session->CsrfToken() + "&__page=" + session->CurrentPage().InstanceId();
    const char* route = (mode & 2) ? "/$/submit" : "/$/event";
    const HttpResponse answer = application.HandleRequest(Request("POST", route, id, body));
    if (answer.status < 200 || answer.status >= 600)
        std::abort();
    // The page as the browser then loads it, with whatever values were taken.
    const std::string liveId = session->Id();
    session.reset();
    (void)application.HandleRequest(Request("GET", "/", liveId, {}));
    application.EndAllSessions();
    return 0;
}
