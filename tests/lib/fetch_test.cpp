// The file fetch against a silent file server on loopback.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "library_with_a_link.h"
#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

constexpr unsigned short kFileServerPort = 10087;

// Whether the server took no connection before this probe's: one the
// library had started would be accepted, and so numbered, before it.
bool ProbeIsTheFirstConnection(FakeLockService &server, unsigned short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char probe[] = "PROBE";
    int connection = -1;
    if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 &&
        send(s, probe, sizeof probe - 1, 0) == sizeof probe - 1) {
        for (Stopwatch wait; connection < 0 && wait.Ms() < UpperBoundMs(3000); Sleep(1))
            for (const Request &r : server.Requests())
                if (r.line == probe) connection = r.connection;
    }
    closesocket(s);
    return connection == 0;
}

TEST(FileFetch, ConnectionThatCannotBeSetUpFailsAtOnce)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    FakeLockService fileServer(kFileServerPort);
    ASSERT_TRUE(fileServer.Listening());
    struct Case {
        const char *host, *port;
    };
    const Case cases[] = {
        {"127.0.0.1", "10087x"}, {"127.0.0.1", ""},  {"127.0.0.1", nullptr}, {"127.0.0.1", "0x2767"},
        {"127.0.0.1", "99999"},  {"", "10087"},      {nullptr, "10087"},
    };
    for (const Case &c : cases) {
        Stopwatch call;
        EXPECT_EQ(dll.GetGGFile(c.host, c.port, "F01", 0, "C:\\files", 0), -2)
            << (c.host ? c.host : "(null)") << ":" << (c.port ? c.port : "(null)");
        EXPECT_LT(call.Ms(), UpperBoundMs(1000));
    }
    EXPECT_TRUE(ProbeIsTheFirstConnection(fileServer, kFileServerPort));
}

// A fresh library with its link open to the lock service, and a file server
// that never answers.
class FetchWithALink : public LibraryWithALink {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileServer.Listening());
        LibraryWithALink::SetUp();
    }
    FakeLockService &lockService = service;
    FakeLockService fileServer{kFileServerPort};
};

// A file code that would change the request lines is refused before any
// connection, and the link stays aimed where it was.
TEST_F(FetchWithALink, CodeThatCannotGoIntoARequestIsRefusedAtOnce)
{
    const std::string long129(129, 'F');
    for (const std::string &code : {std::string("F01|CPX"), std::string("F01\r\n"), long129}) {
        PostMarker();
        EXPECT_EQ(dll.GetGGFile("127.0.0.1", "10087", code.c_str(), 0, "C:\\files", 0), -2) << code;
        EXPECT_TRUE(TakeMarker()) << code << ": messages were dispatched (the fetch's waits)";
    }
    EXPECT_TRUE(ProbeIsTheFirstConnection(fileServer, kFileServerPort));
    lockService.Script(Reply("AS0"));
    EXPECT_EQ(dll.Buzzer(1, 50), 0);
    EXPECT_EQ(lockService.Lines(), std::vector<std::string>{"KB|BT50"});
}

TEST_F(FetchWithALink, SilentServerGetsStatusThenBeginThenTheCallGivesUp)
{
    Stopwatch call;
    EXPECT_EQ(dll.GetGGFile("127.0.0.1", "10087", "F01", 123, "C:\\files\\", 456), -1);
    const double total = call.Ms();
    EXPECT_GE(total, 15500);  // 0.5 s, then about 3 s, then about 12.5 s
    EXPECT_LE(total, UpperBoundMs(30000));

    auto requests = fileServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].line, "GS|CPF01");
    EXPECT_EQ(requests[1].line, "GB|CPF01");
    double gap = std::chrono::duration<double, std::milli>(requests[1].at - requests[0].at).count();
    EXPECT_GE(gap, 2900);
    EXPECT_LE(gap, UpperBoundMs(6000));

    // The fetch's link stays current: card calls now reach the file server...
    fileServer.Script(Reply("AS0"));
    EXPECT_EQ(dll.Buzzer(1, 50), 0);
    EXPECT_EQ(fileServer.Lines().back(), "KB|BT50");
    EXPECT_TRUE(lockService.Requests().empty());

    // ...until the link, still marked open, is aimed back at the lock service.
    EXPECT_EQ(dll.ConnectToServer(nullptr, nullptr), 0);
    ASSERT_TRUE(lockService.WaitForConnections(2, UpperBoundMs(3000)));
    ASSERT_TRUE(DispatchPostedMessages(UpperBoundMs(3000)));  // the socket's news of the connection
    lockService.Script(Reply("AS0"));
    EXPECT_EQ(dll.Buzzer(1, 50), 0);
    EXPECT_EQ(lockService.Lines(), std::vector<std::string>{"KB|BT50"});
    EXPECT_EQ(fileServer.Requests().size(), 3u);
}

}  // namespace
}  // namespace zamrel::test
