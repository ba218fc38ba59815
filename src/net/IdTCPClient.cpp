// The TCP client component over the socket seam.
#include "net/IdTCPClient.h"

#include "base/Abort.h"

bool IsLocalhost(const std::string& host)
{
    static const char name[] = "localhost";
    if (host.size() != sizeof name - 1) {
        return false;
    }
    // The letters A-Z only, whatever the user's locale (in Turkish, I is no capital i).
    for (std::size_t i = 0; i < host.size(); ++i) {
        char c = host[i] >= 'A' && host[i] <= 'Z' ? static_cast<char>(host[i] - 'A' + 'a') : host[i];
        if (c != name[i]) {
            return false;
        }
    }
    return true;
}

bool ParseDottedQuad(const std::string& text, std::uint32_t& address)
{
    std::uint32_t result = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return false;
            }
            ++pos;
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        result = (result << 8) | value;
    }
    if (pos != text.size()) {
        return false;
    }
    address = result;
    return true;
}

TIdTCPClient::TIdTCPClient() = default;

TIdTCPClient::~TIdTCPClient()
{
    Disconnect();
}

void TIdTCPClient::Connect()
{
    if (socket_.IsOpen()) {
        throw std::runtime_error("Already connected.");
    }
    // A final dot (the root's) names the same host; the hosts file and the system's checks know the
    // name without it.
    std::string name = Host.size() > 1 && Host.back() == '.' ? Host.substr(0, Host.size() - 1) : Host;
    std::vector<net::Address> addresses(1);
    std::uint32_t v4 = 0;
    if (IsLocalhost(name)) {
        addresses[0] = net::Address::V4(0x7F000001);
    } else if (ParseDottedQuad(name, v4)) {
        addresses[0] = net::Address::V4(v4);
    } else if (!net::ParseIPv6(name, addresses[0])) {
        addresses = net::LookUp(name, OperationDeadline());
    }
    // Every address within the one limit, a silent one never holding up the next: a name with an
    // IPv6 and an IPv4 address reaches a service on either, whichever answers first.
    socket_ = net::Connect(addresses, static_cast<std::uint16_t>(Port), OperationDeadline());
}

void TIdTCPClient::WriteLn(const std::string& text)
{
    if (!socket_.IsOpen()) {
        throw std::runtime_error("Connection Closed Gracefully.");
    }
    try {
        // A long text goes out as it is, its line end after it: a copy per connection would cost a
        // venue's sender the text's size many times over. A short one goes in one piece.
        if (text.size() > 65536) {
            net::SendAll(socket_, text.data(), text.size(), OperationDeadline());
            net::SendAll(socket_, "\r\n", 2, OperationDeadline());
        } else {
            std::string line = text + "\r\n";
            net::SendAll(socket_, line.data(), line.size(), OperationDeadline());
        }
    } catch (const net::SocketError& e) {
        if (e.Code() == net::WsaShutdown) {
            socket_.Close();
        }
        throw;
    }
}

net::Deadline TIdTCPClient::OperationDeadline() const
{
    return deadline_ ? *deadline_ : std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
}

void TIdTCPClient::Disconnect() noexcept
{
    if (socket_.IsOpen()) {
        net::ShutdownSend(socket_);
        socket_.Close();
    }
}

void TIdTCPClient::Abort() noexcept
{
    socket_.Abort();
}

void TIdTCPClient::Watch()
{
    WatchUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(WatchMs));
}

void TIdTCPClient::WatchNow()
{
    WatchUntil(std::chrono::steady_clock::now());
}

void TIdTCPClient::WatchUntil(net::Deadline deadline)
{
    if (!socket_.IsOpen()) {
        return;
    }
    std::optional<int> ended;
    try {
        ended = net::WatchPeer(socket_, deadline);
    } catch (const EAbort&) {
        return;  // everything went out; the operator does not want to wait for more
    }
    if (!ended) {
        return;
    }
    socket_.Close();
    if (*ended == 0) {
        throw std::runtime_error("Connection Closed Gracefully.");
    }
    throw net::SocketError(*ended);
}

bool TIdTCPClient::Connected()
{
    return socket_.IsOpen() && !net::PeerHasClosed(socket_);
}
