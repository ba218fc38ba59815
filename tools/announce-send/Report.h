// What announce-send prints: a result line per host (text or JSON), and the summary.
#pragma once

#include "Venue.h"

#include <cstddef>
#include <string>

// "HOST: sent" or "HOST: <error>"; with `json` a JSON object a line. Flushed at once.
void ReportResult(const std::string& host, const VenueResult& result, bool json);
// On standard error: how many of the services took the announcement, and how many more got it
// without their watch's end (a stopped run).
void ReportSummary(std::size_t sent, std::size_t unconfirmed, std::size_t hosts);
// Whether everything printed on standard output reached it (a full disk, a closed pipe: no).
bool OutputWritten();
