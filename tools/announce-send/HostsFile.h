// The services a run sends to: the hosts files' names, then the --host ones, each once.
#pragma once

#include "Options.h"

#include <string>
#include <vector>

// The hosts in their order: the files' first, then the --host ones; each once, where it first stands,
// so that no sign shows the announcement twice. Usage for a file that cannot be read or is no list of
// hosts.
std::vector<std::string> VenueHosts(const Options& options);

// The name a host is known by, for telling the same one given twice, as the name system tells them:
// the letters A-Z in one case (other characters as they are, whatever the user's locale), without a
// final dot (the root's, which names the same host), an IPv6 address without its brackets.
std::string HostKey(std::string host);
