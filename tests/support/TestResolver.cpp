// The tests' name server: a UDP socket on 127.0.0.1 port 53. Datagrams are no part of the program's
// socket seam (the program sends none), so it has its own few socket calls, on Winsock or POSIX.
#include "TestService.h"

#include "base/Thread.h"

#include <optional>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Handle = SOCKET;
static void CloseHandle_(Handle s) { closesocket(s); }
// Winsock refuses socket calls before WSAStartup, so this must be built before the socket is
// opened and torn down after it is closed.
struct NetStart {
    NetStart() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~NetStart() { WSACleanup(); }
};
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Handle = int;
constexpr Handle INVALID_SOCKET = -1;
static void CloseHandle_(Handle s) { close(s); }
struct NetStart {};
#endif

// The test's thread and the worker in Run share this. The lock guards queries, stopping, back and
// lastAnswer, which both sides touch. The socket, delay and ipv6Only are set before the worker
// starts and then left alone, and only the worker uses held and delayed, so those are read without
// it.
struct TestResolver::State {
    NetStart net;
    Handle socket = INVALID_SOCKET;
    // Zero answers at once and a positive value answers that much later; a negative one holds
    // queries until ComeBack.
    std::chrono::milliseconds delay{0};
    mutable TMutex lock;
    int queries = 0;
    bool stopping = false;
    bool back = false;
    struct Held {
        std::string query;
        sockaddr_in peer;
    };
    std::vector<Held> held;
    // Delayed answers, each due its delay after its query came: a lookup's A and AAAA questions, asked
    // together, are answered together.
    struct Delayed {
        Held query;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Delayed> delayed;
    // Stays at the clock's epoch until the first reply has gone out.
    std::chrono::steady_clock::time_point lastAnswer{};
    std::optional<TThread> worker;

    bool ipv6Only = false;

    // The reply to one query: its header and question, then for an A query one answer, 127.0.0.1 (or,
    // answering IPv6 only, for an AAAA query ::1).
    std::string Answer(const std::string& query) const
    {
        // The question's name follows the 12-byte header as length-prefixed labels ending in a
        // zero byte. For "a.bc" end goes 12, 14, 17, and adding 5 gives 22, the end of the
        // question.
        std::size_t end = 12;
        while (end < query.size() && query[end] != 0) {
            end += 1 + static_cast<unsigned char>(query[end]);
        }
        end += 5;  // the root label, the type and the class
        if (query.size() < 12 || end > query.size()) {
            return std::string();
        }
        bool typeA = query[end - 4] == 0 && query[end - 3] == 1;
        bool typeAAAA = query[end - 4] == 0 && query[end - 3] == 28;
        bool answered = ipv6Only ? typeAAAA : typeA;
        // Copying from the start keeps the query's ID, by which the asker matches the reply, and
        // drops whatever followed the question.
        std::string reply = query.substr(0, end);
        reply[2] = '\x81';  // a response, recursion desired and available, no error
        reply[3] = '\x80';
        // Sets the answer count to 1 or 0 and clears the authority and additional counts, since
        // any such records were cut off above. A count of 0 without an error means the name has no
        // address of that type.
        reply.replace(6, 6, std::string{0, static_cast<char>(answered ? 1 : 0), 0, 0, 0, 0});
        if (answered && typeA) {
            // C0 0C points back to the name at offset 12; then come type, class, a 60-second
            // lifetime, the length 4 and 127.0.0.1. The explicit size is needed because the bytes
            // include zeros.
            reply += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
        } else if (answered) {
            reply += std::string("\xC0\x0C\x00\x1C\x00\x01\x00\x00\x00\x3C\x00\x10", 12) + std::string(15, '\0') + "\x01";
        }
        return reply;
    }

    void Reply(const std::string& query, const sockaddr_in& peer)
    {
        std::string reply = Answer(query);
        // Sent from the socket bound to port 53, so the reply comes from the address that was
        // asked.
        sendto(socket, reply.data(), static_cast<int>(reply.size()), 0, reinterpret_cast<const sockaddr*>(&peer),
               sizeof peer);
        std::lock_guard<TMutex> hold(lock);
        lastAnswer = std::chrono::steady_clock::now();
    }

    void Run()
    {
        for (;;) {
            std::vector<Held> due;
            {
                std::lock_guard<TMutex> hold(lock);
                if (stopping) {
                    return;
                }
                if (back) {
                    // Taken out under the lock but answered after its release, because Reply takes
                    // the lock itself.
                    due.swap(held);
                }
            }
            for (const Held& h : due) {
                Reply(h.query, h.peer);
            }
            auto now = std::chrono::steady_clock::now();
            for (auto d = delayed.begin(); d != delayed.end();) {
                if (d->due <= now) {
                    Reply(d->query.query, d->query.peer);
                    d = delayed.erase(d);
                } else {
                    ++d;
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket, &readable);
            // Waiting at most 10 ms lets the loop notice stopping, back and answers falling due
            // even when no query arrives. The set and the timeout are rebuilt each turn because
            // select may change them.
            timeval tick{0, 10000};
            if (select(static_cast<int>(socket + 1), &readable, nullptr, nullptr, &tick) <= 0) {
                continue;
            }
            char buffer[512];
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int got = static_cast<int>(
                recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length));
            if (got <= 0) {
                continue;
            }
            std::string query(buffer, static_cast<std::size_t>(got));
            {
                std::lock_guard<TMutex> hold(lock);
                // Counted on arrival, so held and delayed queries are included, and a lookup
                // asking for both A and AAAA counts twice.
                ++queries;
                if (delay.count() < 0 && !back) {
                    held.push_back(Held{query, peer});
                    continue;
                }
            }
            if (delay.count() > 0) {
                // Queued rather than slept on, so the worker keeps receiving while answers wait.
                delayed.push_back(Delayed{Held{query, peer}, std::chrono::steady_clock::now() + delay});
                continue;
            }
            Reply(query, peer);
        }
    }
};

TestResolver::TestResolver(std::chrono::milliseconds delay, bool ipv6Only) : state_(std::make_shared<State>())
{
    state_->delay = delay;
    state_->ipv6Only = ipv6Only;
    state_->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (state_->socket == INVALID_SOCKET ||
        bind(state_->socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("test resolver: cannot listen on 127.0.0.1 port 53");
    }
    // Started last, once the socket is bound and the options are set. Queries sent as soon as the
    // constructor returns wait in the socket until Run reads them.
    state_->worker.emplace([s = state_] { s->Run(); });
}

TestResolver::~TestResolver()
{
    {
        std::lock_guard<TMutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->worker.reset();  // waits for it
    // Closed only after the worker has ended, since Run uses the socket without the lock.
    CloseHandle_(state_->socket);
}

int TestResolver::Queries() const
{
    std::lock_guard<TMutex> hold(state_->lock);
    return state_->queries;
}

void TestResolver::ComeBack()
{
    std::lock_guard<TMutex> hold(state_->lock);
    // Only sets the flag: the worker sends the held answers on its next turn, and later queries
    // are then answered at once.
    state_->back = true;
}

std::chrono::steady_clock::time_point TestResolver::LastAnswer() const
{
    std::lock_guard<TMutex> hold(state_->lock);
    return state_->lastAnswer;
}
