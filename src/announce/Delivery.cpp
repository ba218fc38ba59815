// The delivery connection's steps: connect and PIN line when closed, command line, idle cut-off.
#include "Delivery.h"

#include "base/Text.h"

#include <stdexcept>

namespace {

// Runs a step; on failure leaves no half-open state behind: the next Send connects anew. The
// connection is reset, not closed: what is still queued of a cut-off line must not reach the
// service later, where it could end up as the start of a command.
// (`cutOffCount` none: a connection without an idle cut-off, the caller's to close.)
template <typename Step>
void ClosingOnFailure(TIdTCPClient& client, std::int32_t* cutOffCount, Step step)
{
    try {
        step();
    } catch (...) {
        client.Abort();
        if (cutOffCount) {
            *cutOffCount = 0;
        }
        throw;
    }
}

// One deadline for every step of a Send, counted from the start of the operation that sends (the
// operator's press, where a window marks it), lifted when the Send ends.
class SendDeadline {
public:
    explicit SendDeadline(TIdTCPClient& client) : client_(client)
    {
        client.SetDeadline(net::OperationStart() + std::chrono::milliseconds(client.TimeoutMs));
    }
    ~SendDeadline() { client_.ClearDeadline(); }
    SendDeadline(const SendDeadline&) = delete;
    SendDeadline& operator=(const SendDeadline&) = delete;

private:
    TIdTCPClient& client_;
};

// A PIN or command with a line break in it would reach the service as more than one line.
void RefuseLineBreaks(const std::string& text, const char* box)
{
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error(std::string(box) + " holds a line break, which would split the command.");
    }
}

// A new connection to host:port and the PIN line on it.
void OpenWithPin(TIdTCPClient& client, std::int32_t* cutOffCount, const std::string& host, const TPinLine& pin, int port)
{
    if (!pin.Pin()) {
        throw std::runtime_error(pin.Why());
    }
    // Checked where they are used: a PIN or host that the service or the lookup cannot take is
    // refused before anything goes out; the PIN's characters are never shown.
    RefuseControlCharacters(host, "Host");
    RefuseInvisibleCharacters(host, "Host");
    RefuseControlCharacters(*pin.Pin(), "Pin Number", true);
    const std::string pinLine = ServiceText(*pin.Pin(), "Pin Number", true);
    client.Host = host;
    client.Port = port;
    ClosingOnFailure(client, cutOffCount, [&] { client.Connect(); });
    ClosingOnFailure(client, cutOffCount, [&] { client.WriteLn(pinLine); });
}

}  // namespace

void DeliverCommand(TIdTCPClient& client, std::int32_t& cutOffCount, const std::string& host,
                    const TPinLine& pin, const std::string& command, int port)
{
    // The message's rows never hold one: in the command, only the duration can.
    RefuseLineBreaks(command, "Duration");
    SendDeadline deadline(client);
    if (cutOffCount > 0 && !client.Connected()) {
        // The service dropped the connection while it idled; a command written now would vanish.
        client.Disconnect();
        cutOffCount = 0;
    }
    if (cutOffCount == 0) {
        OpenWithPin(client, &cutOffCount, host, pin, port);
    }
    cutOffCount = CutOffStart;
    ClosingOnFailure(client, &cutOffCount, [&] { client.WriteLn(command); });
    // A service that refused the lines (a wrong PIN) closes or resets the connection: that is no Send.
    ClosingOnFailure(client, &cutOffCount, [&] { client.Watch(); });
}

void SendOnNewConnection(TIdTCPClient& client, const std::string& host, const TPinLine& pin, const std::string& command,
                         int port)
{
    RefuseLineBreaks(command, "Duration");
    SendDeadline deadline(client);
    OpenWithPin(client, nullptr, host, pin, port);
    ClosingOnFailure(client, nullptr, [&] { client.WriteLn(command); });
}

void CountDownCutOff(TIdTCPClient& client, std::int32_t& cutOffCount)
{
    if (cutOffCount <= 0) {
        return;
    }
    --cutOffCount;
    if (cutOffCount == 0) {
        client.Disconnect();
    }
}
