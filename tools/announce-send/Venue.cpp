// The venue's workers and its one watcher.
#include "Venue.h"

#include "base/Abort.h"
#include "base/ErrorText.h"

#include <algorithm>
#include <new>

const char CancelledText[] = "cancelled";
const char UnconfirmedText[] = "sent, not confirmed: stopped during the watch";

namespace {

const char NoMemoryText[] = "no memory";
// As long as the window watches (TIdTCPClient::WatchMs).
constexpr std::chrono::milliseconds WatchTime{300};
// How often the watcher looks for connections handed over and for the end of a watch.
constexpr int WatchTickMs = 10;

// The error text on one line: a line break becomes one space.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

VenueResult Fixed(const char* text)
{
    VenueResult r;
    r.fixed = text;
    return r;
}

VenueResult Failed(const std::exception& error)
{
    VenueResult r;
    r.error = OneLine(ErrorBoxText(error.what()));
    return r;
}

// A worker's socket waits: they block the worker, and end at once when the run is stopped.
class StoppableWaiter : public net::Waiter {
public:
    explicit StoppableWaiter(const net::Wakeup& stop) : stop_(stop.Get()) {}
    net::WaitResult Wait(const net::Waitable* what, std::size_t count, net::Deadline deadline) override
    {
        return net::BlockingWait(what, count, deadline, &stop_);
    }

private:
    net::Waitable stop_;
};

}  // namespace

RunStop& RunStop::Instance()
{
    // Never destroyed: a signal at the program's very end still finds it.
    static RunStop* stop = new RunStop;
    return *stop;
}

void RunStop::Request() noexcept
{
    requested_ = true;
    wakeup_.Signal();
}

Venue::Venue(const std::vector<std::string>& hosts, const Announcement& announcement, int port, RunStop& stop)
    : hosts_(hosts), announcement_(announcement), port_(port), stop_(stop), results_(hosts.size())
{
}

void Venue::Deliver(int jobs, int connections, const std::function<void(std::size_t, const VenueResult&)>& report)
{
    jobs_ = std::max(1, jobs);
    connections_ = std::max(1, connections);
    std::vector<TThread> threads;
    // Where the system gives fewer threads than asked for, the last one started leaves next to no
    // memory: this much is held until then and given back for the hosts' own work.
    try {
        room_.reserve(1 << 20);  // address space only: nothing is written to it
    } catch (const std::bad_alloc&) {
        // Too little even for that: the workers take what there is.
    }
    try {
        threads.emplace_back([this] { Guarded(&Venue::Watch); });
        for (int w = 0; w < jobs_; ++w) {
            threads.emplace_back([this] { Guarded(&Venue::Work); });
        }
    } catch (const std::exception& error) {
        if (threads.size() < 2) {
            stop_.Request();
            Finish(threads);
            throw Usage(std::string("cannot start the workers: ") + error.what());
        }
    }
    {
        std::lock_guard<TMutex> hold(lock_);
        room_ = std::vector<char>();
        starting_ = false;
        changed_.NotifyAll();
    }
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        std::unique_lock<TMutex> hold(lock_);
        changed_.Wait(hold, [&] { return results_[i].has_value() || broken_; });
        VenueResult result = results_[i] ? *results_[i] : Fixed(NoMemoryText);
        hold.unlock();
        report(i, result);
    }
    Finish(threads);
}

std::size_t Venue::Sent() const
{
    return static_cast<std::size_t>(std::count_if(results_.begin(), results_.end(), [](const auto& r) { return r && r->sent; }));
}

std::size_t Venue::Unconfirmed() const
{
    return static_cast<std::size_t>(
        std::count_if(results_.begin(), results_.end(), [](const auto& r) { return r && r->fixed == UnconfirmedText; }));
}

void Venue::Guarded(void (Venue::*body)()) noexcept
{
    try {
        (this->*body)();
    } catch (...) {
        std::lock_guard<TMutex> hold(lock_);
        broken_ = true;
        changed_.NotifyAll();
    }
}

void Venue::Finish(std::vector<TThread>& threads) noexcept
{
    {
        std::lock_guard<TMutex> hold(lock_);
        workersDone_ = true;  // the watcher ends once nothing is left to watch
        starting_ = false;
        changed_.NotifyAll();
    }
    threads.clear();  // joins them all
}

void Venue::Work()
{
    StoppableWaiter waiter(stop_.Wakeup());
    net::SetWaiter(&waiter);
    for (;;) {
        std::size_t i;
        {
            // A worker sends on one connection at a time; a connection under watch holds no worker,
            // only a place among those that may be open at once.
            std::unique_lock<TMutex> hold(lock_);
            changed_.Wait(hold, [&] {
                return !starting_ &&
                       (next_ >= hosts_.size() || stop_.Requested() || (sending_ < jobs_ && open_ < connections_));
            });
            if (next_ >= hosts_.size()) {
                return;
            }
            i = next_++;
            if (stop_.Requested()) {
                results_[i] = Fixed(CancelledText);
                changed_.NotifyAll();
                continue;
            }
            ++sending_;
            ++open_;
        }
        DeliverTo(i);
    }
}

void Venue::DeliverTo(std::size_t i)
{
    try {
        auto client = std::make_unique<TIdTCPClient>();
        SendOnNewConnection(*client, hosts_[i], announcement_.pin, announcement_.command, port_);
        std::lock_guard<TMutex> hold(lock_);
        handedOver_.push_back(Watched{i, std::move(client), net::Clock::now() + WatchTime});
        --sending_;
        changed_.NotifyAll();
    } catch (const EAbort&) {
        Known(i, Fixed(CancelledText), true);
    } catch (const std::exception& error) {
        try {
            Known(i, Failed(error), true);
        } catch (...) {
            Known(i, Fixed(NoMemoryText), true);
        }
    } catch (...) {
        Known(i, Fixed(NoMemoryText), true);
    }
}

void Venue::Watch()
{
    std::vector<Watched> watched;
    for (;;) {
        {
            std::unique_lock<TMutex> hold(lock_);
            changed_.Wait(hold, [&] { return !watched.empty() || !handedOver_.empty() || workersDone_; });
            for (Watched& w : handedOver_) {
                watched.push_back(std::move(w));
            }
            handedOver_.clear();
            if (watched.empty() && workersDone_) {
                return;
            }
        }
        const bool stopped = stop_.Requested();
        std::vector<const net::Socket*> sockets;
        for (const Watched& w : watched) {
            sockets.push_back(&w.client->Connection());
        }
        // What the services say (or a close, a reset) wakes the watcher; else it looks again soon.
        std::vector<bool> ready = stopped ? std::vector<bool>(watched.size(), false) : net::WaitReadable(sockets, WatchTickMs);
        const auto now = net::Clock::now();
        std::vector<Watched> still;
        for (std::size_t k = 0; k < watched.size(); ++k) {
            Watched& w = watched[k];
            try {
                if (ready[k] || now >= w.until) {
                    w.client->WatchNow();
                }
            } catch (const std::exception& error) {
                Known(w.index, Failed(error), false);
                continue;
            }
            if (stopped) {
                // All its bytes went out, but the watch was not over: the sign has the lines, and is
                // not known to have taken them.
                w.client->Disconnect();
                Known(w.index, Fixed(UnconfirmedText), false);
            } else if (now >= w.until) {
                w.client->Disconnect();
                VenueResult sent;
                sent.sent = true;
                Known(w.index, sent, false);
            } else {
                still.push_back(std::move(w));
            }
        }
        watched = std::move(still);
    }
}

void Venue::Known(std::size_t i, VenueResult result, bool wasSending) noexcept
{
    std::lock_guard<TMutex> hold(lock_);
    results_[i] = std::move(result);
    if (wasSending) {
        --sending_;
    }
    --open_;
    changed_.NotifyAll();
}
