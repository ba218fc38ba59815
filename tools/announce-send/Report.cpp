// Result lines, text or JSON, and the summary.
#include "Report.h"

#include "base/Text.h"

#include <cstdio>

namespace {

// Text for a JSON string: quotes, backslashes and control characters escaped.
std::string Json(const std::string& utf8)
{
    std::string out;
    for (char c : ValidUtf8(utf8)) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass the
        // test for < 0x20; as unsigned they are copied unchanged.
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void ReportResult(const std::string& host, const VenueResult& result, bool json)
{
    if (!json) {
        std::printf("%s: %s\n", host.c_str(), result.Text().c_str());
    } else if (result.sent) {
        std::printf("{\"host\": \"%s\", \"sent\": true}\n", Json(host).c_str());
    } else if (result.fixed == UnconfirmedText) {
        // Unconfirmed still has "sent" false, so a reader that knows only that field does not
        // count it as a success.
        std::printf("{\"host\": \"%s\", \"sent\": false, \"status\": \"unconfirmed\", \"error\": \"%s\"}\n", Json(host).c_str(),
                    Json(result.Text()).c_str());
    } else {
        std::printf("{\"host\": \"%s\", \"sent\": false, \"error\": \"%s\"}\n", Json(host).c_str(), Json(result.Text()).c_str());
    }
    // Output to a pipe or file is usually held back in blocks; without this, a reader would see
    // the results late.
    std::fflush(stdout);
}

void ReportSummary(std::size_t sent, std::size_t unconfirmed, std::size_t hosts)
{
    if (unconfirmed == 0) {
        std::fprintf(stderr, "%zu of %zu services took the announcement.\n", sent, hosts);
    } else {
        std::fprintf(stderr, "%zu of %zu services took the announcement; %zu more got it, not confirmed (the run was stopped).\n",
                     sent, hosts, unconfirmed);
    }
}

bool OutputWritten()
{
    // The flush comes first, as buffered bytes may fail only then; ferror also remembers an
    // earlier failed write. Call it after the last result line.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
