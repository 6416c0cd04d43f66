// Debug-log write rate (each write opens, appends and closes the file) and the cost of one
// start/stop cycle of the tunnel wrapper against the stand-in library.
#include "debug_log.h"
#include "host_test_hooks.h"
#include "vpn_service.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A data home of its own under the temporary folder, removed at the end.
class ScratchDataHome {
public:
    ScratchDataHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "host-tunnel-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
        unsetenv("ORVENDEL_VERBOSE_LOG");
        corvalin::host::test_hooks::restartDebugLog();
        corvalin::host::test_hooks::forgetTunnelLibrarySetup();
    }
    ~ScratchDataHome() {
        corvalin::host::test_hooks::restartDebugLog();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};

// The log is started before timing, so every measured write is an append (or a drop).
void writeDebugLogLines(benchmark::State& state, const std::string& line) {
    ScratchDataHome home;
    corvalin::host::initDebugLog();
    for (auto _ : state)
        corvalin::host::writeDebugLog(line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(writeDebugLogLines, line,
                  "\x1b[36mINFO\x1b[0m[0042] outbound/vless[node-a]: outbound connection to "
                  "203.0.113.9:443")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeDebugLogLines, dropped_debug_line,
                  "\x1b[90mDEBUG\x1b[0m[0042] dns: exchanged example.org. IN A")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void startStopCycle(benchmark::State& state) {
    ScratchDataHome home;
    corvalin::host::VPNService service;
    service.setStatusCallback([](const std::string&) {});
    const std::string configuration = R"({"outbounds":[
        {"type":"selector","tag":"Proxy","outbounds":["node-a"]},
        {"type":"vless","tag":"node-a","server":"198.51.100.7","server_port":443},
        {"type":"direct","tag":"direct"}],"route":{"final":"Proxy"}})";
    for (auto _ : state) {
        if (!service.startTunnel(configuration) || !service.stopTunnel()) {
            state.SkipWithError("the stand-in refused the cycle");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(startStopCycle)
    ->Name("VPNService/start-stop-cycle")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
