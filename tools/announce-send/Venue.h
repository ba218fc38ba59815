// The announcement delivered to many services at once, and the one way a run is stopped.
#pragma once

#include "Announcement.h"

#include "net/IdTCPClient.h"
#include "base/Thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The run's stop: the operator's Ctrl+C, SIGTERM, the console's end. Made once, before the handlers
// that request it are installed, it lives as long as the process: a signal may come at any moment.
class RunStop {
public:
    static RunStop& Instance();
    // Safe in a signal handler: a flag and the wake-up's signal.
    void Request() noexcept;
    bool Requested() const noexcept { return requested_.load(); }
    const net::Wakeup& Wakeup() const noexcept { return wakeup_; }

private:
    RunStop() = default;
    std::atomic<bool> requested_{false};
    net::Wakeup wakeup_;
};

// One host's outcome: sent, or the error the window would show (one line), or a fixed text (a run
// stopped, memory run out) that needs no memory of its own.
struct VenueResult {
    bool sent = false;
    std::string error;
    const char* fixed = nullptr;
    std::string Text() const { return sent ? "sent" : fixed ? fixed : error; }
};

extern const char CancelledText[];
// A host whose PIN line and command went out whole before the stop, its watch cut short: its sign may
// show the announcement, though its service was not seen to keep the connection.
extern const char UnconfirmedText[];

// Workers take the hosts in turn, each on a connection of its own with the window's limit. A connection
// whose lines have all gone out is handed to one watcher, which keeps an eye on all of them at once for
// the window's watch (a service that resets or closes it did not take the lines) and frees the worker
// at once. Results are handed on in the hosts' order, each as soon as it and every one before it are
// known. A stopped run starts no more hosts, resets the connections still sending (no service sees
// half a line that looks ended), closes those being watched in order and reports them as sent but not
// confirmed, and the rest as cancelled.
class Venue {
public:
    Venue(const std::vector<std::string>& hosts, const Announcement& announcement, int port, RunStop& stop);

    // Delivers with up to `jobs` connections being made and sent on at once, and at most
    // `connections` open at once, watched ones included (what the open-file limit allows); `report(i,
    // result)` runs on this thread for each host in order. No worker at all is a usage error, before
    // anything is sent.
    void Deliver(int jobs, int connections, const std::function<void(std::size_t, const VenueResult&)>& report);
    std::size_t Sent() const;
    // Hosts that got the whole announcement, but whose watch the stop cut short.
    std::size_t Unconfirmed() const;

private:
    struct Watched {
        std::size_t index;
        std::unique_ptr<TIdTCPClient> client;
        net::Deadline until;
    };

    void Work();
    void DeliverTo(std::size_t i);
    void Watch();
    // Thread bodies throw nothing: what escapes marks the run broken, and the hosts not known yet get
    // a fixed text.
    void Guarded(void (Venue::*body)()) noexcept;
    void Known(std::size_t i, VenueResult result, bool wasSending) noexcept;
    void Finish(std::vector<TThread>& threads) noexcept;

    const std::vector<std::string>& hosts_;
    const Announcement& announcement_;
    int port_;
    RunStop& stop_;
    TMutex lock_;
    TCondition changed_;
    std::size_t next_ = 0;
    int jobs_ = 1;         // at most this many being made and sent on at once
    int connections_ = 1;  // at most this many open at once, watched ones included
    int sending_ = 0;
    int open_ = 0;
    bool workersDone_ = false;
    bool starting_ = true;  // no host is taken until every worker that can be had has started
    std::vector<char> room_;  // kept free for the hosts' own work while the workers start
    bool broken_ = false;
    std::vector<Watched> handedOver_;
    std::vector<std::optional<VenueResult>> results_;
};
