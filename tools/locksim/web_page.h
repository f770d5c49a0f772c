// The simulator's page in the browser, served on 127.0.0.1 only: the card on
// the encoder decoded, the live log, and buttons for the desk commands. It
// answers only loopback clients and only these actions:
//   GET  /                 the page
//   GET  /state?from=N     the state and the log lines from number N, as JSON
//   POST /command          one desk command line as the body; the answer is
//                          what changed (200) or what is wrong (400)
#pragma once

#include <memory>
#include <string>

#include "desk_commands.h"
#include "journal.h"

namespace locksim {

class WebPage {
public:
    // `log` gets the report of each command the page runs.
    WebPage(LockServer &server, DeskCommands &desk, const Journal &journal, LogSink log);
    ~WebPage();
    WebPage(const WebPage &) = delete;
    WebPage &operator=(const WebPage &) = delete;

    // 127.0.0.1:port (0: a free one). False, with the reason, when taken.
    bool Listen(unsigned short port, std::string &error);
    unsigned short Port() const { return port_; }
    // Serves until Stop(); Stop from any thread.
    void Run();
    void Stop();

private:
    struct Http;
    std::unique_ptr<Http> http_;
    unsigned short port_ = 0;
};

}  // namespace locksim
