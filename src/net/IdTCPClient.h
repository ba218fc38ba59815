// The TCP client component: one IPv4 connection that sends text lines; it never reads replies.
#pragma once

#include "net/Socket.h"

#include <optional>
#include <string>

// Owns at most one connection; destroying the client shuts down and closes it. Every operation
// returns only when done and reports failure by throwing std::runtime_error (net::SocketError for
// socket failures) with the text the error box shows. Its waits go through the thread's net::Waiter:
// a window stays alive meanwhile, and an operation the operator cancels ends with EAbort.
class TIdTCPClient {
public:
    TIdTCPClient();  // starts the socket library; throws its failure text
    ~TIdTCPClient();
    TIdTCPClient(const TIdTCPClient&) = delete;
    TIdTCPClient& operator=(const TIdTCPClient&) = delete;

    std::string Host;
    int Port = 0;
    // How long one Connect (the host-name lookup included) or WriteLn may take before it fails with a
    // timeout, "Socket Error # 10060", a line break and "Connection timed out." (a resolver or a host
    // that never answers, a peer that stopped reading or reads only a little now and then). Unless a
    // deadline is set: then that holds instead.
    int TimeoutMs = 30000;
    // Until ClearDeadline, each operation fails with the timeout once `deadline` has passed, so that a
    // group of them (a connect, the PIN line and the command line) takes no longer than that together.
    void SetDeadline(net::Deadline deadline) { deadline_ = deadline; }
    void ClearDeadline() { deadline_.reset(); }

    // A final dot names the same host. "LOCALHOST" in any letter case is 127.0.0.1, four dot-separated
    // numbers 0-255 are an address, so
    // is an IPv6 address ("::1", "[::1]"); anything else goes to the system's host-name lookup, whose
    // addresses (IPv4 and IPv6) are tried as net::Connect tries them. "Already connected." while one
    // is open.
    void Connect();
    // The text's bytes followed by CR LF. "Connection Closed Gracefully." when no connection is open;
    // a send that fails because the socket is already shut closes the client.
    void WriteLn(const std::string& text);
    // Shuts down the sending direction and closes; nothing when closed; never throws.
    void Disconnect() noexcept;
    // Closes at once, dropping what is not yet sent: the service gets a reset, not part of a line.
    void Abort() noexcept;
    // Whether a connection is open that the peer has not closed or reset (checked without blocking).
    bool Connected();
    // How long Watch keeps an eye on the connection after the last byte.
    int WatchMs = 300;
    // Keeps an eye on the connection for WatchMs: a service that resets or closes it meanwhile did not
    // take what was sent (a wrong PIN, say). Then the client is closed and the error is thrown: the
    // reset's socket error, or "Connection Closed Gracefully." for an orderly close. A cancelled
    // watch ends the watch only. Nothing the service says is read.
    void Watch();
    // What Watch would find so far, without waiting: for a sender that watches many connections at
    // once (readable ones, see Connection).
    void WatchNow();
    // The open connection, to wait for it with others (net::WaitReadable); none while closed.
    const net::Socket& Connection() const { return socket_; }

private:
    void WatchUntil(net::Deadline deadline);
    net::Deadline OperationDeadline() const;

    net::SocketLibrary library_;
    net::Socket socket_;
    std::optional<net::Deadline> deadline_;
};

// Whether the host text is "localhost" in any letter case, which the client takes as 127.0.0.1
// without asking the system.
bool IsLocalhost(const std::string& host);

// Four dot-separated decimal numbers 0-255, as an address in host byte order; false otherwise.
bool ParseDottedQuad(const std::string& text, std::uint32_t& address);
