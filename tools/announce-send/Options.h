// announce-send's command line: what it is told to do, read from its arguments, and its help.
#pragma once

#include "announce/AnnounceCommand.h"
#include "announce/Delivery.h"

#include <stdexcept>
#include <string>
#include <vector>

// A mistake in how the tool was called, or in what it was given to send: nothing is sent (exit 2).
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

extern const char PinVariable[];

// Enough that a venue's switched-off signs (a few hundred, each holding a connection for the whole
// limit) never hold up the others; the open-file limit is raised to match.
constexpr int DefaultJobs = 1024;

struct Options {
    enum Action { Send, Help, Version } action = Send;
    std::vector<std::string> hosts;
    std::vector<std::string> hostsFiles;
    int jobs = DefaultJobs;
    bool json = false;
    std::string typeCode = PulsatingCode;
    std::string duration = "10";
    int port = ServicePort;
    bool pinFromStdin = false;
    std::vector<std::string> lines;
};

// The options in `arguments` (argv[0] first). --help and --version count only as options, never as
// another option's value; Usage for what is not understood.
Options ParseOptions(const std::vector<std::string>& arguments);

// The full --help text.
std::string HelpText();
