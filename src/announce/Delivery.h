// Carrying announce commands to the service over one connection that an idle cut-off drops.
#pragma once

#include "net/IdTCPClient.h"

#include <cstdint>
#include <optional>
#include <string>

constexpr int ServicePort = 23;

// What goes out as the PIN line: the PIN, or, where the saved PIN could not be read and none was
// typed, why not. A Send that has to send the PIN line then fails with that text, nothing sent: an
// empty PIN line would reach the service in its place.
class TPinLine {
public:
    TPinLine(std::string pin) : pin_(std::move(pin)) {}  // NOLINT: most Sends have their PIN
    TPinLine(const char* pin) : pin_(pin) {}             // NOLINT
    static TPinLine Unread(std::string why)
    {
        TPinLine line("");
        line.pin_.reset();
        line.why_ = std::move(why);
        return line;
    }
    const std::optional<std::string>& Pin() const { return pin_; }
    const std::string& Why() const { return why_; }

private:
    std::optional<std::string> pin_;
    std::string why_;
};
// Timer ticks (100 ms each) without a Send before the connection is closed.
constexpr std::int32_t CutOffStart = 100;

// Sends `command` as one line. With no connection open (cutOffCount 0) it first connects to
// host:port and sends the PIN line. After the last byte it keeps an eye on the connection for the
// client's WatchMs: a service that closes or resets it meanwhile did not take the lines, and the
// Send fails ("Connection Closed Gracefully.", or the reset's socket error). On success the count is
// CutOffStart. On failure the count is 0 and
// the connection reset, so the next Send starts afresh; the error propagates unchanged (EAbort when the
// operator cancelled). A connection the service has closed or reset meanwhile is replaced by a new one
// before the command goes out. The whole of it, the host-name lookup included, ends at most the
// client's TimeoutMs (30 s unless set) after the operation began (net::OperationStart): then it fails
// with "Socket Error # 10060" and "Connection timed out.".
// `host` and the PIN are text (UTF-8), `command` the service's bytes. A command holding CR or LF is
// refused before anything is sent ("Duration holds a line break, ...": only that box can bring one),
// and so, where a connection opens, a host or PIN with a line break or another control character or a
// PIN the service's code page cannot hold (without showing it), everything left as it was.
void DeliverCommand(TIdTCPClient& client, std::int32_t& cutOffCount, const std::string& host,
                    const TPinLine& pin, const std::string& command, int port = ServicePort);

// One announcement on a new connection, for a sender that keeps the connections it sent on and watches
// them together: connects, sends the PIN line and `command`, and leaves the connection open, all by
// the client's limit, refused as DeliverCommand refuses. On failure the connection is reset.
void SendOnNewConnection(TIdTCPClient& client, const std::string& host, const TPinLine& pin, const std::string& command,
                         int port = ServicePort);

// One timer tick: counts down and disconnects when the count reaches 0.
void CountDownCutOff(TIdTCPClient& client, std::int32_t& cutOffCount);
