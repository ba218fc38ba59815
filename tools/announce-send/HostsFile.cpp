// Hosts files and the hosts given on the command line, each service once.
#include "HostsFile.h"

#include "base/Console.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

namespace {

// Larger hosts files are not a venue's list (a device, say, that never ends).
constexpr std::size_t MaxHostsFile = 64u << 20;

// The name on one line of a hosts file; empty for a blank line or a comment. What follows a tab is
// no part of it (a spreadsheet's next columns: a description, say).
std::string HostOnLine(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    auto leading = line.find_first_not_of(" \t");
    auto tab = line.find('\t', leading == std::string::npos ? 0 : leading);
    if (tab != std::string::npos) {
        line.resize(tab);
    }
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
        return std::string();
    }
    auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// The file's bytes, at most MaxHostsFile of them.
std::string ReadHostsFile(const std::string& file)
{
    // Read whole with stdio: the streams library would triple the program's size.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(file, "rb"), std::fclose);
    if (!in) {
        throw Usage("cannot read the hosts file " + file);
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        if (text.size() + got > MaxHostsFile) {
            throw Usage("the hosts file " + file + " is larger than 64 MiB: not a list of hosts");
        }
        text.append(buffer, got);
    }
    if (std::ferror(in.get())) {
        throw Usage("cannot read the hosts file " + file);
    }
    return text;
}

void AddHostsOf(const std::string& file, std::vector<std::string>& named)
{
    std::string text = ReadHostsFile(file);
    // Windows tools write a byte order mark: UTF-8's is skipped; UTF-16 text is not read as bytes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    } else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        throw Usage("the hosts file " + file + " is UTF-16 text; save it as UTF-8 (or as ANSI) and try again");
    }
    std::size_t before = named.size();
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string host = HostOnLine(text.substr(start, end - start));
        ++number;
        // A control character in a name would be cut off or misread by the name lookup; a NUL byte
        // is what UTF-16 text without its byte order mark shows.
        for (char c : host) {
            auto byte = static_cast<unsigned char>(c);
            if (byte == 0) {
                throw Usage("line " + std::to_string(number) + " of the hosts file " + file +
                            " holds a NUL byte (UTF-16 text?)");
            }
            if (byte < 0x20 || byte == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", byte);
                throw Usage("line " + std::to_string(number) + " of the hosts file " + file +
                            " holds a control character (" + code + ") inside its name");
            }
        }
        if (!host.empty()) {
            named.push_back(host);
        }
        start = end + 1;
    }
    if (named.size() == before) {
        throw Usage("the hosts file " + file + " names no host");
    }
}

}  // namespace

std::string HostKey(std::string host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (host.size() > 1 && host.back() == '.') {
        host.pop_back();
    }
    return host;
}

std::vector<std::string> VenueHosts(const Options& options)
{
    std::vector<std::string> named;
    for (const std::string& file : options.hostsFiles) {
        AddHostsOf(file, named);
    }
    named.insert(named.end(), options.hosts.begin(), options.hosts.end());
    std::vector<std::string> hosts;
    std::set<std::string> seen;
    for (const std::string& host : named) {
        if (seen.insert(HostKey(host)).second) {
            hosts.push_back(host);
        }
    }
    return hosts;
}
