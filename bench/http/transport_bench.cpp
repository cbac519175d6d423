// Figures for the HTTP transport alone: an in-process server on 127.0.0.1 with a trivial
// handler, driven through keep-alive connections by the load driver. A flow like the page
// layer's: open a session (cookie), then post events that must carry the cookie.
#include "load_driver.h"
#include "web/http/http_server.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

hw::web::HttpResponse Handle(const hw::web::HttpRequest& request)
{
    hw::web::HttpResponse response;
    response.Set("Content-Type", "text/html; charset=utf-8");
    if (request.path == "/") {
        response.headers.emplace_back("Set-Cookie", "HWSESSION=bench; Path=/; HttpOnly");
        response.body = "<html><body><input name=\"csrf\" value=\"token-42\"></body></html>";
    } else if (request.Cookie("HWSESSION") != "bench" || request.body.find("csrf=token-42") == std::string::npos) {
        response.status = 403;
    } else {
        response.body = std::string(2048, 'x');  // about the size of a few changed controls
    }
    return response;
}

}  // namespace

int main(int argc, char** argv)
{
    const int connections = argc > 1 ? std::atoi(argv[1]) : 32;
    const std::size_t requests = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50000;

    hw::web::ListenerOptions listener;
    listener.address = "127.0.0.1";
    listener.httpPort = 0;
    hw::web::HttpServer server(listener, Handle);
    server.Start();

    hw::bench::LoadOptions options;
    options.port = server.HttpPort();
    options.connections = connections;
    options.maxRequests = requests;
    options.duration = std::chrono::seconds(30);
    hw::bench::LoadScript script;
    hw::bench::LoadStep open;
    open.name = "open session";
    open.path = "/";
    open.expectStatus = 200;
    open.extract.push_back({"csrf", std::regex("name=\"csrf\" value=\"([^\"]+)\"")});
    script.setup.push_back(open);
    hw::bench::LoadStep event;
    event.name = "event";
    event.method = "POST";
    event.path = "/$/event";
    event.body = "csrf={{csrf}}&control=btnRefresh";
    event.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    event.expectStatus = 200;
    script.loop.push_back(event);
    std::cout << "HTTP transport, " << connections << " connections, trivial handler\n";
    const auto report = hw::bench::RunLoad(options, script);
    hw::bench::PrintReport(std::cout, report);
    return report.errors == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
