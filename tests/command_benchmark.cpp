// Composing a command from a large pasted message: the cost must grow linearly with its size.
#include "announce/AnnounceCommand.h"

#include <benchmark/benchmark.h>

namespace {

// Rows of about 52 bytes, as a 221-pixel box wraps ordinary text; 1 MiB gives ~20,000 rows.
std::vector<std::string> PastedRows(std::size_t bytes)
{
    std::vector<std::string> rows;
    std::size_t total = 0;
    for (unsigned i = 0; total < bytes; ++i) {
        std::string row = "Row " + std::to_string(i) + " of a long pasted message, wrapped ";
        row.resize(std::min<std::size_t>(52, bytes - total), '.');
        total += row.size();
        rows.push_back(std::move(row));
    }
    return rows;
}

void ComposeFromPastedMessage(benchmark::State& state)
{
    const auto rows = PastedRows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string joined;
        JoinMessageRows(rows, joined);
        std::string command = ComposeCommand("1", "10", joined);
        benchmark::DoNotOptimize(command.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(ComposeFromPastedMessage)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
