/*
 * Serves the simulator's state and desk commands over HTTP with httplib. The constructor registers
 * the handlers, Listen binds the port, and Run then serves on it, so they must be called in that
 * order. Each request first passes the pre-routing check, which needs the port that Listen stored.
 * State requests read the server and the journal, and commands go through the desk. The handlers
 * hold references to these objects, which must outlive the page.
 */
#include "web_page.h"

#include <httplib.h>

#include <climits>
#include <cstdio>

#include "card_facts.h"
#include "locksim_page.h"  // kPageHtml, made from page.html by the build
#include "options.h"

namespace locksim {

namespace {

std::string Json(std::string_view text)
{
    std::string json = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// Everything taken from the service is turned into text inside the callback, so no reference to
// its settings or card is kept after WithService returns. The card is a list of pairs, empty when
// there is no card. The reply ends with the position that Since reports, for the caller to send as
// "from" next time.
std::string StateJson(LockServer &server, const Journal &journal, std::uint64_t from)
{
    std::string json = "{";
    server.WithService([&](LockService &s) {
        const Settings &now = s.CurrentSettings();
        json += "\"cardText\":" + Json(s.Card()) + ",\"card\":[";
        if (!s.Card().empty()) {
            bool first = true;
            for (const auto &fact : zamrel_tools::DecodedCard(s.Card())) {
                json += (first ? "[" : ",[") + Json(fact.first) + "," + Json(fact.second) + "]";
                first = false;
            }
        }
        json += "],\"delayMs\":" + std::to_string(now.delayMs) + ",\"silent\":" + (now.silent ? "true" : "false") +
                ",\"failStatus\":" + std::to_string(now.failStatus) +
                ",\"failCount\":" + std::to_string(now.failCount);
    });
    json += ",\"servicePort\":" + std::to_string(server.Port()) +
            ",\"connections\":" + std::to_string(server.OpenConnections()) + ",\"log\":[";
    std::uint64_t next = 0;
    bool first = true;
    for (const std::string &line : journal.Since(from, next)) {
        json += (first ? "" : ",") + Json(line);
        first = false;
    }
    return json + "],\"next\":" + std::to_string(next) + "}";
}

}  // namespace

// Defined here so that the header needs only a forward declaration and its users don't have to
// include httplib.
struct WebPage::Http {
    httplib::Server server;
};

WebPage::WebPage(LockServer &server, DeskCommands &desk, const Journal &journal, LogSink log) : http_(new Http)
{
    httplib::Server &http = http_->server;
    // The library's default also shares the port with any other listener on
    // it (SO_REUSEPORT); a second simulator must find it taken instead.
    http.set_socket_options([](socket_t s) {
        // On Linux this option lets a restarted simulator bind its port again while old
        // connections are still in TIME_WAIT.
        int yes = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
    });
    // Loopback clients only, and only pages of this address: a page of any
    // other site that the same browser shows must not drive the desk.
    http.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        const std::string host = request.get_header_value("Host");
        const std::string port = ":" + std::to_string(port_);
        const bool loopback = request.remote_addr.compare(0, 4, "127.") == 0;
        const bool ownHost = host == "127.0.0.1" + port || host == "localhost" + port;
        const std::string origin = request.get_header_value("Origin");
        const bool ownOrigin = origin.empty() || origin == "http://" + host;
        if (loopback && ownHost && ownOrigin) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("only pages of this simulator on 127.0.0.1 may ask\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    http.Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kPageHtml, "text/html; charset=utf-8");
    });
    http.Get("/state", [&server, &journal](const httplib::Request &request, httplib::Response &response) {
        long long from = 0;
        // Without the parameter the log is asked for from 0. The lower limit of 0 keeps the later
        // cast to an unsigned type from changing the value.
        if (request.has_param("from") && !ParseNumber(request.get_param_value("from"), 0, LLONG_MAX, from)) {
            response.status = 400;
            response.set_content("from wants a line number\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(StateJson(server, journal, std::uint64_t(from)), "application/json");
    });
    http.Post("/command", [&desk, log](const httplib::Request &request, httplib::Response &response) {
        const std::string &line = request.body;
        // A body with any line break is refused without reaching the desk, even if the break only
        // ends the command. The refusal is still reported to the log.
        Outcome outcome = line.find_first_of("\r\n") == std::string::npos
                              ? desk.Run(line)
                              : Outcome{false, "one command at a time"};
        if (log)
            for (const std::string &reported : Report("page", line, outcome)) log(reported);
        response.status = outcome.ok ? 200 : 400;
        response.set_content(outcome.text + "\n", "text/plain");
    });
}

// Must stay in this file, where Http is a complete type: unique_ptr can't delete an incomplete
// one.
WebPage::~WebPage() = default;

bool WebPage::Listen(unsigned short port, std::string &error)
{
    httplib::Server &http = http_->server;
    // Both ways of binding end in one value, the bound port or -1. For port 0 the system picks a
    // free port, and port_ then holds the real number.
    int bound = port == 0 ? http.bind_to_any_port("127.0.0.1") : (http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        error = "port " + std::to_string(port) + " of 127.0.0.1 is taken (for the page)";
        return false;
    }
    port_ = static_cast<unsigned short>(bound);
    return true;
}

// Blocks the calling thread until Stop is called, so Stop has to come from another thread or from
// a handler.
void WebPage::Run() { http_->server.listen_after_bind(); }

void WebPage::Stop() { http_->server.stop(); }

}  // namespace locksim
