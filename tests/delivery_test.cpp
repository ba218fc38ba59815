// The delivery connection against a real service on loopback: one connection per burst of Sends,
// the PIN line on each new connection, the idle cut-off, and recovery from broken connections.
#include "announce/Delivery.h"
#include "base/Thread.h"
#include "support/TestService.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string Break = ::LineBreak;
const std::string TimedOut = "Socket Error # 10060" + Break + "Connection timed out.";

using Lines = std::vector<std::string>;

struct Announcer {
    TIdTCPClient client;
    std::int32_t cutOffCount = 0;

    void Send(int port, const std::string& command, const std::string& pin = "1234",
              const std::string& host = "127.0.0.1")
    {
        DeliverCommand(client, cutOffCount, host, pin, command, port);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            CountDownCutOff(client, cutOffCount);
        }
    }
};

std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Delivery, SendsWithinTheCutOffShareOneConnectionAndOnePinLine)
{
    TestService service;
    Announcer a;
    a.Send(service.Port(), "announce(0,10,[one])");
    EXPECT_EQ(a.cutOffCount, 100);
    a.Ticks(50);
    a.Send(service.Port(), "announce(1,10,[two])", "other PIN is not read");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 3; }));
    EXPECT_EQ(service.ConnectionCount(), 1u);
    EXPECT_EQ(service.Lines(0), (Lines{"1234", "announce(0,10,[one])", "announce(1,10,[two])"}));
    EXPECT_EQ(a.cutOffCount, 100);
}

TEST(Delivery, HundredIdleTicksCloseAndTheNextSendReconnectsWithThePin)
{
    TestService service;
    Announcer a;
    a.Send(service.Port(), "first");
    a.Ticks(99);
    EXPECT_EQ(a.cutOffCount, 1);
    Pause(std::chrono::milliseconds(50));
    EXPECT_FALSE(service.ClosedByClient(0));
    a.Ticks(1);
    EXPECT_EQ(a.cutOffCount, 0);
    ASSERT_TRUE(service.WaitFor([&] { return service.ClosedByClient(0); }));
    a.Ticks(5);  // ticks while closed change nothing
    EXPECT_EQ(a.cutOffCount, 0);

    a.Send(service.Port(), "second", "5678");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(1).size() == 2; }));
    EXPECT_EQ(service.Lines(0), (Lines{"1234", "first"}));
    EXPECT_EQ(service.Lines(1), (Lines{"5678", "second"}));
}

TEST(Delivery, EmptyPinSendsABareLineEnd)
{
    TestService service;
    Announcer a;
    a.Send(service.Port(), "announce(0,10,[])", "");
    ASSERT_TRUE(service.WaitFor([&] { return service.Received(0).size() == 21; }));
    EXPECT_EQ(service.Received(0), "\r\nannounce(0,10,[])\r\n");
}

TEST(Delivery, CommandBytesGoOutUnchanged)
{
    TestService service;
    Announcer a;
    const std::string command = "announce(1,2 5,[a,b\xAC\xAC(c)]\xE9\x01])";
    a.Send(service.Port(), command);
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Lines(0)[1], command);
}

// The rule itself, apart from whatever the system's hosts file says.
TEST(TcpClient, LocalhostIsTheNameInAnyLetterCaseAndNothingElse)
{
    struct Case {
        const char* host;
        bool localhost;
    };
    for (const Case& c : {Case{"localhost", true}, Case{"LOCALHOST", true}, Case{"LocalHost", true},
                          Case{"lOcAlHoSt", true}, Case{"localhost.", false}, Case{"localhost2", false},
                          Case{" localhost", false}, Case{"local", false}, Case{"", false},
                          Case{"127.0.0.1", false}}) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsLocalhost(c.host), c.localhost);
    }
}

// Run where the hosts file is hidden (tests/CMakeLists.txt: an empty one bound over it in a private
// mount namespace): the system cannot find "localhost", so only the client's own rule can.
TEST(WithoutHostsFile, LocalhostInAnyLetterCaseStillReachesLoopback)
{
    bool systemKnowsIt = true;
    try {
        net::LookUp("localhost", net::Clock::now() + std::chrono::seconds(10));
    } catch (const net::SocketError&) {
        systemKnowsIt = false;
    }
    ASSERT_FALSE(systemKnowsIt) << "the hosts file is not hidden in this run";
    for (const char* host : {"localhost", "LOCALHOST", "LocalHost"}) {
        SCOPED_TRACE(host);
        TestService service;
        Announcer a;
        a.Send(service.Port(), "x", "1", host);
        EXPECT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    }
}

TEST(Delivery, LocalhostInAnyLetterCaseReachesLoopback)
{
    for (const char* host : {"localhost", "LOCALHOST", "LocalHost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        TestService service;
        Announcer a;
        a.Send(service.Port(), "x", "1", host);
        EXPECT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    }
}

// IPv6: an address as text, bare or in brackets as in a URL, reaches a service on it.
TEST(Delivery, IPv6AddressesReachTheServiceOnThem)
{
    for (const char* host : {"::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
        SCOPED_TRACE(host);
        TestService::Options v6;
        v6.ipv6 = true;
        TestService service(v6);
        Announcer a;
        EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "x", "1", host); }), "(no error)");
        EXPECT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    }
    net::Address parsed;
    for (const char* text : {"127.0.0.1", "stage-pc", "[::1", "::1]", "", "::g"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(net::ParseIPv6(text, parsed));
    }
}

TEST(Delivery, ChangingTheHostWhileOpenStillSendsToTheOldHost)
{
    TestService service;
    Announcer a;
    a.Send(service.Port(), "first");
    a.Send(service.Port(), "second", "9", "no-such-host.invalid");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 3; }));
    EXPECT_EQ(service.Lines(0)[2], "second");
}

TEST(Delivery, RefusedConnectLeavesTheCountAtZeroAndTheNextSendTriesAgain)
{
    Announcer a;
    int port = UnusedPort();
    EXPECT_EQ(MessageOf([&] { a.Send(port, "lost"); }), "Socket Error # 10061" + Break + "Connection refused.");
    EXPECT_EQ(a.cutOffCount, 0);
    a.Ticks(3);
    EXPECT_EQ(a.cutOffCount, 0);

    TestService::Options onPort;
    onPort.port = port;
    TestService service(onPort);
    a.Send(port, "again");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Lines(0), (Lines{"1234", "again"}));
}

TEST(Delivery, UnknownHostNameGivesTheResolverCodeWithNoDescription)
{
    for (const char* host : {"no-such-host.invalid", ""}) {
        SCOPED_TRACE(host);
        Announcer a;
        std::string message = MessageOf([&] { a.Send(UnusedPort(), "x", "1", host); });
        // 11001 where a resolver answers "no such name", 11002 where none can be reached.
        EXPECT_TRUE(message == "Socket Error # 11001" + Break || message == "Socket Error # 11002" + Break)
            << message;
        EXPECT_EQ(a.cutOffCount, 0);
    }
}

// The service closes or resets while the connection idles, with or without having said something
// first (a greeting, a prompt): the next command must not vanish into the dead socket; it goes out on
// a fresh connection with the PIN line first.
TEST(Delivery, ConnectionDroppedByTheServiceIsReplacedBeforeTheCommand)
{
    struct Case {
        const char* name;
        const char* greeting;
        bool reset;
        const char* idleWords;  // said while the connection idles, just before the end
    };
    for (const Case& c : {Case{"orderly close", "", false, ""}, Case{"reset", "", true, ""},
                          Case{"greeting, then orderly close", "Welcome\r\nPIN?\r\n", false, ""},
                          Case{"greeting, then reset", "Welcome\r\n", true, ""},
                          Case{"words while idle, then orderly close", "", false, "Closing, idle\r\n"},
                          Case{"words while idle, then reset", "", true, "Closing, idle\r\n"}}) {
        SCOPED_TRACE(c.name);
        TestService::Options options;
        options.greeting = c.greeting;
        TestService service(options);
        Announcer a;
        a.Send(service.Port(), "first");
        ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
        if (*c.idleWords) {
            service.Say(0, c.idleWords);
        }
        c.reset ? service.Reset(0) : service.Close(0);
        Pause(std::chrono::milliseconds(100));
        a.Send(service.Port(), "second");
        ASSERT_TRUE(service.WaitFor([&] { return service.Lines(1).size() == 2; }));
        EXPECT_EQ(service.Lines(1), (Lines{"1234", "second"}));
        EXPECT_EQ(a.cutOffCount, 100);
    }
}

TEST(Delivery, WhatTheServiceSaysIsIgnored)
{
    TestService::Options options;
    options.greeting = std::string(10000, 'G') + "\r\nPIN?\r\n";
    TestService service(options);
    Announcer a;
    a.Send(service.Port(), "first");
    Pause(std::chrono::milliseconds(100));
    a.Send(service.Port(), "second");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 3; }));
    EXPECT_EQ(service.ConnectionCount(), 1u);
}

// A service that refuses what it was sent (a wrong PIN, say) ends the connection, at once or after
// some of it: the Send fails instead of looking done, nothing is left half-open, and the next Send
// connects afresh and starts with the PIN line, once.
TEST(Delivery, ServiceThatEndsTheConnectionFailsTheSend)
{
    struct Case {
        const char* name;
        int endAfterLines;
        bool reset;
        std::size_t resetAfterBytes;
        std::size_t commandSize;
        const char* farewell;
    };
    for (const Case& c : {Case{"reset at accept", 0, true, 0, 20, ""}, Case{"reset after the PIN line", 1, true, 0, 20, ""},
                          Case{"orderly close after the PIN line", 1, false, 0, 20, ""},
                          Case{"orderly close after the command", 2, false, 0, 20, ""},
                          Case{"an answer, then an orderly close after the command", 2, false, 0, 20, "Wrong PIN\r\n"},
                          Case{"an answer, then a reset after the command", 2, true, 0, 20, "Wrong PIN\r\n"},
                          Case{"reset midway through a long command", 1, true, 100000, 1 << 20, ""}}) {
        SCOPED_TRACE(c.name);
        TestService::Options refusing;
        refusing.endAfterLines = c.endAfterLines;
        refusing.endWithReset = c.reset;
        refusing.resetAfterBytes = c.resetAfterBytes;
        refusing.farewell = c.farewell;
        TestService service(refusing);
        Announcer a;
        a.client.WatchMs = 3000;  // the tests' own: a busy machine's service answers late
        std::string message = MessageOf([&] { a.Send(service.Port(), std::string(c.commandSize, 'x')); });
        EXPECT_TRUE(message.rfind("Socket Error # ", 0) == 0 || message == "Connection Closed Gracefully.") << message;
        EXPECT_EQ(a.cutOffCount, 0);
        EXPECT_FALSE(a.client.Connected());

        TestService reading;
        a.client.WatchMs = 300;
        EXPECT_EQ(MessageOf([&] { a.Send(reading.Port(), "next"); }), "(no error)");
        ASSERT_TRUE(reading.WaitFor([&] { return reading.Lines(0).size() == 2; }));
        EXPECT_EQ(reading.Lines(0), (Lines{"1234", "next"}));
        EXPECT_EQ(reading.ConnectionCount(), 1u);
    }
}

// A Send is done only once it has watched the connection for 300 ms after its last byte, in which a
// service that refuses it (above) ends the connection: never sooner, however quickly the service reads.
TEST(Delivery, ASendLastsAtLeastItsWatch)
{
    TestService service;
    Announcer a;
    for (int send = 0; send < 2; ++send) {  // on a new connection, and on the open one
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "announce(0,10,[x])"); }), "(no error)");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
}

// A service that stops reading: the send gives up with the timeout error instead of hanging, and
// leaves nothing half-open, so the next Send connects again and starts with the PIN line.
TEST(Delivery, StalledSendTimesOutAndTheNextSendStartsAfresh)
{
    const std::string huge(64 << 20, 'x');
    TestService::Options stalled;
    stalled.reading = false;
    TestService service(stalled);
    TestService reading;

    Announcer a;
    a.client.TimeoutMs = 300;
    // The command line stalls.
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), huge); }), TimedOut);
    EXPECT_EQ(a.cutOffCount, 0);
    EXPECT_NO_THROW(a.Send(reading.Port(), "after command"));
    ASSERT_TRUE(reading.WaitFor([&] { return reading.Lines(0).size() == 2; }));
    EXPECT_EQ(reading.Lines(0), (Lines{"1234", "after command"}));
    a.Ticks(100);

    // The PIN line stalls: no "Already connected." afterwards.
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "cmd", huge); }), TimedOut);
    EXPECT_EQ(a.cutOffCount, 0);
    EXPECT_NO_THROW(a.Send(reading.Port(), "after PIN"));
    ASSERT_TRUE(reading.WaitFor([&] { return reading.Lines(1).size() == 2; }));
    EXPECT_EQ(reading.Lines(1), (Lines{"1234", "after PIN"}));
}

// A host that never answers the connection request (here: a listener whose backlog is full) holds a
// Send no longer than its time limit; the Send fails like any failed connect and the next one works.
TEST(Delivery, UnansweredConnectTimesOutAndLeavesNothingOpen)
{
    SilentHost full;
    ASSERT_TRUE(full.Filled()) << "the backlog never filled";

    Announcer a;
    a.client.TimeoutMs = 500;
    EXPECT_EQ(MessageOf([&] { a.Send(full.Port(), "cmd"); }), TimedOut);
    EXPECT_EQ(a.cutOffCount, 0);
    EXPECT_FALSE(a.client.Connected());
    TestService reading;
    EXPECT_NO_THROW(a.Send(reading.Port(), "next"));
    ASSERT_TRUE(reading.WaitFor([&] { return reading.Lines(0).size() == 2; }));
    EXPECT_EQ(reading.Lines(0), (Lines{"1234", "next"}));
}

// A service that reads a little now and then keeps making progress, but the Send as a whole still
// ends at its time limit.
TEST(Delivery, TricklingReaderCannotStretchASendPastItsLimit)
{
    TestService::Options slow;
    slow.trickleBytes = 256;
    TestService service(slow);
    Announcer a;
    a.client.TimeoutMs = 1000;
    const std::string big(16 << 20, 'x');
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), big); }), TimedOut);
    EXPECT_EQ(a.cutOffCount, 0);
    EXPECT_FALSE(a.client.Connected());
    ASSERT_TRUE(service.WaitFor([&] { return service.Received(0).size() > 6; }));
    EXPECT_EQ(service.Received(0).substr(0, 6), "1234\r\n") << "it was making progress";
}

TEST(TcpClient, OperationsOnTheWrongStateGiveTheComponentsMessages)
{
    TestService service;
    TIdTCPClient client;
    EXPECT_EQ(MessageOf([&] { client.WriteLn("x"); }), "Connection Closed Gracefully.");
    EXPECT_NO_THROW(client.Disconnect());
    client.Host = "127.0.0.1";
    client.Port = service.Port();
    client.Connect();
    EXPECT_EQ(MessageOf([&] { client.Connect(); }), "Already connected.");
    client.WriteLn("still open");
    client.Disconnect();
    EXPECT_EQ(MessageOf([&] { client.WriteLn("x"); }), "Connection Closed Gracefully.");
    ASSERT_TRUE(service.WaitFor([&] { return service.ClosedByClient(0); }));
    EXPECT_EQ(service.ConnectionCount(), 1u);
    EXPECT_EQ(service.Lines(0), (Lines{"still open"}));
}

TEST(TcpClient, DottedQuadIsFourNumbersUpTo255)
{
    struct Case {
        const char* text;
        bool address;
        std::uint32_t value;
    };
    for (const Case& c : {Case{"127.0.0.1", true, 0x7F000001}, Case{"255.255.255.255", true, 0xFFFFFFFF},
                          Case{"10.0.0.256", false, 0}, Case{"127.1", false, 0}, Case{"1.2.3.4.", false, 0},
                          Case{"1.2.3", false, 0}, Case{"1..2.3", false, 0}, Case{"01.2.3.4x", false, 0},
                          Case{"1234.1.1.1", false, 0}, Case{"", false, 0}}) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 0xdeadbeef;
        EXPECT_EQ(ParseDottedQuad(c.text, value), c.address);
        EXPECT_EQ(value, c.address ? c.value : 0xdeadbeef);
    }
}

// A line break in the PIN or the command (from a hand-edited settings file: the boxes take none)
// would split the line, and so would Unicode's own; another control character in the PIN or host, or
// a PIN the service's code page lacks, would not go out as typed; nor would a host holding a character
// that does not show. Such a Send is refused before
// anything is sent, the state left as it was, and the PIN's characters never shown.
TEST(Delivery, WhatTheServiceCannotTakeInThePinHostOrCommandIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::string pin;
        std::string command;
        std::string message;
        std::string host = "127.0.0.1";
    };
    for (const Case& c : {Case{"LF in the duration", "1", "announce(0,25\n,[x])", "Duration holds a line break, which would split the command."},
                          Case{"CR in the duration", "1", "announce(0,2\r5,[x])", "Duration holds a line break, which would split the command."},
                          Case{"CR LF in the PIN", "12\r\n34", "announce(0,10,[])", "Pin Number holds a line break, which would split the command"},
                          Case{"LF ending the PIN", "12\n", "announce(0,10,[])", "Pin Number holds a line break, which would split the command"},
                          Case{"line separator in the PIN", "12\u2028", "announce(0,10,[])", "Pin Number holds a line break, which would split the command"},
                          Case{"tab in the PIN, not shown", "1\t2", "announce(0,10,[])", "Pin Number holds a control character, which would go out inside the command"},
                          Case{"a PIN the code page lacks, not shown", "\u0141\u00F3d\u017A", "announce(0,10,[])", "Pin Number holds characters the service cannot take"},
                          Case{"vertical tab in the host", "1", "announce(0,10,[])", "Host holds a control character (U+000B), which would go out inside the command", "127.0.0.1\v"},
                          // Invisible in the box; a lookup that drops them would reach another host.
                          Case{"zero-width space in the host", "1", "announce(0,10,[])", "Host holds a character that does not show: (U+200B)", "localhost\u200B"},
                          Case{"soft hyphen and no-break space", "1", "announce(0,10,[])", "Host holds characters that do not show: (U+00AD), (U+00A0)", "local\u00ADhost\u00A0"},
                          Case{"byte order mark", "1", "announce(0,10,[])", "Host holds a character that does not show: (U+FEFF)", "\uFEFF127.0.0.1"}}) {
        SCOPED_TRACE(c.name);
        TestService service;
        Announcer a;
        EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), c.command, c.pin, c.host); }), c.message);
        EXPECT_EQ(a.cutOffCount, 0);
        Pause(std::chrono::milliseconds(100));
        EXPECT_EQ(service.ConnectionCount(), 0u);
    }
    // While a connection is open, the PIN is not sent and not checked; the command still is.
    TestService service;
    Announcer a;
    a.Send(service.Port(), "first");
    EXPECT_NO_THROW(a.Send(service.Port(), "second", "not\nsent"));
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "third\r"); }), "Duration holds a line break, which would split the command.");
    EXPECT_EQ(a.cutOffCount, 100) << "the open connection stays for the next Send";
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 3; }));
    EXPECT_EQ(service.Lines(0), (Lines{"1234", "first", "second"}));
}

// A Send cut off at its limit resets its connection: the rest of a long command, still queued, must
// not reach the service afterwards, where it would arrive as part of a line.
TEST(Delivery, SendCutOffAtItsLimitIsResetAndNothingTricklesOutAfter)
{
    TestService::Options slow;
    slow.trickleBytes = 256;
    TestService service(slow);
    Announcer a;
    a.client.TimeoutMs = 500;
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), std::string(4 << 20, 'x')); }), TimedOut);
    // Reset, the connection ends for the service at once. Closed the usual way, the service would
    // first get the rest of the command queued at the client, at the rate it reads: minutes.
    EXPECT_TRUE(service.WaitFor([&] { return service.ClosedByClient(0); }, std::chrono::seconds(20)));
    EXPECT_LT(service.Received(0).size(), 1u << 20);
}

// Run where /etc/resolv.conf names the test resolver on 127.0.0.1 (tests/CMakeLists.txt: bound over
// the system's in a private mount namespace): the host-name lookup is part of a Send's limit.
TEST(ThroughResolver, SilentResolverEndsTheSendAtItsLimitLikeAConnect)
{
    TestResolver silent;
    Announcer a;
    a.client.TimeoutMs = 800;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { a.Send(UnusedPort(), "cmd", "1", "sign.example"); }), TimedOut);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(800)) << "a wait ends at its deadline, never before";
    // The resolver's own time-out would be minutes.
    EXPECT_LT(took, std::chrono::seconds(20)) << "the lookup waited for the resolver";
    EXPECT_GE(silent.Queries(), 1) << "the lookup went to the test resolver";
    EXPECT_EQ(a.cutOffCount, 0);
}

// A slow lookup, then a connect nobody answers or a line nobody reads: each step alone would stay
// under the limit, together they pass it, and the Send ends at the limit.
TEST(ThroughResolver, LookupConnectAndLinesShareOneLimit)
{
    SilentHost full;
    ASSERT_TRUE(full.Filled()) << "the backlog never filled";
    TestService::Options stalledOptions;
    stalledOptions.reading = false;
    TestService stalled(stalledOptions);

    struct Case {
        const char* name;
        int port;
        std::string command;
    };
    for (const Case& c : {Case{"connect not answered", full.Port(), "cmd"},
                          Case{"command not read", stalled.Port(), std::string(16 << 20, 'x')}}) {
        SCOPED_TRACE(c.name);
        TestResolver slow(std::chrono::milliseconds(2000));
        Announcer a;
        a.client.TimeoutMs = 3000;
        EXPECT_EQ(MessageOf([&] { a.Send(c.port, c.command, "1", "sign.example"); }), TimedOut);
        auto ended = std::chrono::steady_clock::now();
        ASSERT_GE(slow.Queries(), 1);
        // After the answer, a step with a limit of its own would wait its whole 3 s (a wait never ends
        // before its deadline); within one limit, what is left of it, about 1 s.
        EXPECT_LT(ended - slow.LastAnswer(), std::chrono::milliseconds(3000)) << "each step had a limit of its own";
    }
}

// A name whose only address is IPv6 (an AAAA record) is reached on it.
TEST(ThroughResolver, NameWithOnlyAnIPv6AddressIsReached)
{
    TestResolver v6only(std::chrono::milliseconds(0), true);
    TestService::Options v6;
    v6.ipv6 = true;
    TestService service(v6);
    Announcer a;
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "announce(0,10,[])", "1", "sign.example"); }), "(no error)");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
}

// A name with an IPv6 address that never answers (a firewall that drops, a half-configured network)
// and an IPv4 one that does: the IPv4 service gets the lines well within the limit, the IPv6 address
// having had its turn first and then a connect beside it.
TEST(ThroughResolver, DualStackNameWithASilentIPv6AddressReachesTheOtherOne)
{
    std::vector<net::Address> addresses = net::LookUp("dual.hosts.example", std::chrono::steady_clock::now() + std::chrono::seconds(5));
    ASSERT_EQ(addresses.size(), 2u);
    ASSERT_TRUE(addresses[0].v6) << "the system puts the IPv6 address first here";
    TestService service;
    SilentHost silent(service.Port(), SilentIPv6);
    ASSERT_TRUE(silent.Filled()) << "the IPv6 backlog never filled";
    Announcer a;
    a.client.TimeoutMs = 20000;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "announce(0,10,[])", "1", "dual.hosts.example"); }), "(no error)");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the silent address held the Send";
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
}

TEST(ThroughResolver, AnAnswerWithinTheLimitIsUsed)
{
    TestResolver slow(std::chrono::milliseconds(300));
    TestService service;
    Announcer a;
    a.Send(service.Port(), "announce(0,10,[])", "1", "sign.example");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Lines(0), (Lines{"1", "announce(0,10,[])"}));
}

// However many callers look up at once against a name server that never answers, at most 64 lookups
// are under way: the rest wait within their limits and start none. (Alone in its run.)
TEST(LookupsAtOnce, AreCappedWhateverTheCallersCount)
{
    TestResolver silent;
    const int callers = 200;
    std::vector<std::string> results(callers);
    {
        std::vector<std::unique_ptr<TThread>> threads;
        for (int i = 0; i < callers; ++i) {
            threads.push_back(std::make_unique<TThread>([&results, i] {
                Announcer a;
                a.client.TimeoutMs = 1500;
                results[static_cast<std::size_t>(i)] = MessageOf([&] { a.Send(UnusedPort(), "cmd", "1", "sign.example"); });
            }));
        }
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, TimedOut);
    }
    // Each lookup asks for the name's IPv4 and IPv6 addresses: two questions.
    Pause(std::chrono::milliseconds(500));
    EXPECT_LE(silent.Queries(), 2 * 64) << "more lookups were started than the cap allows";
    EXPECT_GE(silent.Queries(), 64) << "the lookups did not reach the name server";
}

// Lookups a silent resolver holds are left to their threads. They cost a later lookup nothing: a name
// the hosts file knows (the tests' own, see tests/CMakeLists.txt) is answered at once, and a name that
// needs the name server is asked again. Only past 64 of them does a new one wait for one to end (here
// until its limit), so that threads do not pile up. When the name server is back, the lookups left
// behind end, and named hosts are reached again. (Alone in its run: the lookups left behind stay.)
TEST(LookupsLeftBehind, CostLaterLookupsNothingAndDoNotPileUp)
{
    TestResolver silent;
    auto abandon = [](int count) {
        for (int i = 0; i < count; ++i) {
            Announcer a;
            a.client.TimeoutMs = 50;
            ASSERT_EQ(MessageOf([&] { a.Send(UnusedPort(), "cmd", "1", "sign.example"); }), TimedOut);
        }
    };
    abandon(16);
    {
        TestService service;
        Announcer a;
        a.client.TimeoutMs = 20000;
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(MessageOf([&] { a.Send(service.Port(), "cmd", "1", "stage.hosts.example"); }), "(no error)");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the hosts file's name waited";
    }
    {
        int queries = silent.Queries();
        Announcer a;
        a.client.TimeoutMs = 300;
        EXPECT_EQ(MessageOf([&] { a.Send(UnusedPort(), "cmd", "1", "sign.example"); }), TimedOut);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (silent.Queries() == queries && std::chrono::steady_clock::now() < until) {
            Pause(std::chrono::milliseconds(10));
        }
        EXPECT_GT(silent.Queries(), queries) << "the name was not asked again";
    }
    abandon(64 - 17);
    {
        // The last ones' questions (a name and its IPv6 address, say) may still be on their way on a
        // busy machine: counted once the name server has heard nothing new for 2 s.
        int queries = silent.Queries();
        auto quietSince = std::chrono::steady_clock::now();
        auto until = quietSince + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() - quietSince < std::chrono::seconds(2) &&
               std::chrono::steady_clock::now() < until) {
            Pause(std::chrono::milliseconds(50));
            if (silent.Queries() != queries) {
                queries = silent.Queries();
                quietSince = std::chrono::steady_clock::now();
            }
        }
        Announcer a;
        a.client.TimeoutMs = 1000;
        EXPECT_EQ(MessageOf([&] { a.Send(UnusedPort(), "cmd", "1", "sign.example"); }), TimedOut);
        Pause(std::chrono::milliseconds(200));
        EXPECT_EQ(silent.Queries(), queries) << "a 65th lookup was started";
    }

    silent.ComeBack();
    TestService service;
    bool reached = false;
    std::string last;
    for (int attempt = 0; attempt < 40 && !reached; ++attempt) {
        Announcer a;
        a.client.TimeoutMs = 5000;
        last = MessageOf([&] { a.Send(service.Port(), "cmd", "1", "sign.example"); });
        reached = last == "(no error)";
        if (!reached) {
            Pause(std::chrono::milliseconds(500));
        }
    }
    EXPECT_TRUE(reached) << "named hosts stay unreachable after the name server is back: " << last;
}

// The program always talks to port 23: run where the test may bind it (its own network namespace).
TEST(OnServicePort, WholePathOnPort23)
{
    TestService::Options port23;
    port23.port = ServicePort;
    TestService service(port23);
    Announcer a;
    DeliverCommand(a.client, a.cutOffCount, "localhost", "4321", "announce(1,10,[Welcome\xAC" "Doors open at eight])");
    ASSERT_TRUE(service.WaitFor([&] { return service.Lines(0).size() == 2; }));
    EXPECT_EQ(service.Received(0), "4321\r\nannounce(1,10,[Welcome\xAC" "Doors open at eight])\r\n");
}

}  // namespace
