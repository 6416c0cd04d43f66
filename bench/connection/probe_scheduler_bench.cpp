// A measured run of the probe scheduler: 300 loopback TLS nodes of the stand-in (a third slow,
// a tenth dead) probed through a scheduler of 6 slots, against the bound those slots allow in
// the same run: the sum of the nodes' own probe times (each measured alone) over 6. Prints the
// ratio and the CPU time of the probing thread per probe, for each repetition, with its user and
// kernel parts: on loopback the kernel part also carries the delivery of the probe's packets
// into the nodes' sockets, which a real network does elsewhere. The nodes run on threads of
// their own and are not counted. Each repetition also runs the bare floor (bare_tls_probe.h):
// the same handshakes with the same checks on the same nodes from a plain `poll` loop, and
// prints the probe's CPU against it.
#include "bare_tls_probe.h"
#include "connection/probing/keyed_task_scheduler.h"
#include "connection/probing/node_probe.h"
#include "probe_nodes.h"
#include "thread_cpu.h"
#include "tls_material.h"

#include <QCoreApplication>
#include <QSslCertificate>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace corvalin::connection;
using namespace std::chrono;
using bench::threadCpuMs;
using bench::threadUserSystemMs;

constexpr int kNodes = 300;
constexpr auto kSlowDelay = milliseconds(60);
const char* const kName = "node.bench";

enum class Kind { fast, slow, dead };
Kind kindOf(int index) {
    if (index % 10 == 9)
        return Kind::dead;
    return index % 3 == 0 ? Kind::slow : Kind::fast;
}

template <typename T> T runToEnd(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out) -> QCoro::Task<> {
        T value = co_await std::move(t);
        out.emplace(std::move(value));
    };
    runner(std::move(task), result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

std::vector<std::string> offeredAlpn() {
    return std::vector<std::string>(1, "h2");
}

QCoro::Task<NodeProbeResult> probeOne(int port, ProbeEnvironment environment) {
    auto handle = std::make_shared<TaskCancelHandle>();
    std::string server = "127.0.0.1";
    NodeProbeResult result =
        co_await probeNode(server, port, handle, offeredAlpn(), std::string(kName), environment);
    co_return result;
}

// Mean time of one probe of a node of `kind`, each probe alone.
double aloneMs(const std::vector<int>& ports, Kind kind, const ProbeEnvironment& environment) {
    std::vector<double> times;
    for (int i = 0; i < kNodes && times.size() < 30; ++i) {
        if (kindOf(i) != kind)
            continue;
        const auto started = steady_clock::now();
        runToEnd(probeOne(ports[i], environment));
        times.push_back(duration<double, std::milli>(steady_clock::now() - started).count());
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    return sum / times.size();
}

struct Run {
    double ratio;
    double cpuPerProbeMs;
    double userPerProbeMs;
    double systemPerProbeMs;
    double elapsedMs;
    double boundMs;
};

struct Cost {
    double elapsedMs;
    double cpuMs;
    double userMs;
    double systemMs;
};

// All nodes probed through the scheduler; the CPU time is the calling thread's. Kept out of
// line so a profiler can collect this phase alone.
[[gnu::noinline]] Cost probeAllScheduled(const std::vector<int>& ports,
                                         const ProbeEnvironment& environment) {
    ProbeScheduler scheduler(corvalin::platform::systemTimers(), kProbeSlots, kProbeTaskTimeout);
    auto signal = makeCancelSignal();
    int finished = 0;
    const auto [userBefore, systemBefore] = threadUserSystemMs();
    const double cpuBefore = threadCpuMs();
    const auto started = steady_clock::now();
    auto wait = [](QCoro::Task<std::optional<NodeProbeResult>> task, int& count) -> QCoro::Task<> {
        co_await std::move(task);
        ++count;
    };
    for (int i = 0; i < kNodes; ++i) {
        const int port = ports[i];
        std::function<QCoro::Task<NodeProbeResult>(TaskCancelHandlePtr)> body =
            [port, environment](TaskCancelHandlePtr handle) {
                return probeNode("127.0.0.1", port, std::move(handle), offeredAlpn(),
                                 std::string(kName), environment);
            };
        wait(scheduleKeyedTask<NodeProbeResult>(scheduler, signal, false, std::move(body),
                                                "node|" + std::to_string(port)),
             finished);
    }
    while (finished < kNodes)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = duration<double, std::milli>(steady_clock::now() - started).count();
    const double cpu = threadCpuMs() - cpuBefore;
    const auto [userAfter, systemAfter] = threadUserSystemMs();
    return {elapsed, cpu, userAfter - userBefore, systemAfter - systemBefore};
}

Run measure(const std::vector<int>& ports, const ProbeEnvironment& environment) {
    const double fast = aloneMs(ports, Kind::fast, environment);
    const double slow = aloneMs(ports, Kind::slow, environment);
    const double dead = aloneMs(ports, Kind::dead, environment);
    double work = 0;
    for (int i = 0; i < kNodes; ++i)
        work += kindOf(i) == Kind::fast ? fast : kindOf(i) == Kind::slow ? slow : dead;
    const double bound = work / kProbeSlots;
    const Cost cost = probeAllScheduled(ports, environment);
    return {cost.elapsedMs / bound, cost.cpuMs / kNodes, cost.userMs / kNodes,
            cost.systemMs / kNodes, cost.elapsedMs,      bound};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto tls = standin::TlsMaterial::create({kName});
    standin::ProbeNodes nodes(tls, kNodes);
    if (!nodes.start()) {
        std::fprintf(stderr, "cannot bind the loopback nodes\n");
        return 1;
    }
    for (int i = 0; i < kNodes; ++i) {
        if (kindOf(i) == Kind::dead)
            nodes.setMode(i, standin::ProbeNodes::Mode::refuse);
        else if (kindOf(i) == Kind::slow)
            nodes.setMode(i, standin::ProbeNodes::Mode::slow, kSlowDelay);
    }
    ProbeEnvironment environment;
    environment.extraCaCertificates = {
        QSslCertificate(QByteArray::fromStdString(tls.caPem()), QSsl::Pem)};
    const std::vector<int> ports = nodes.ports();

    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<Run> runs;
    std::vector<double> bareCpu;
    std::vector<double> floorRatios;
    for (int r = 0; r < repetitions; ++r) {
        runs.push_back(measure(ports, environment));
        const Run& run = runs.back();
        std::printf("run %d: %.1f ms against the bound %.1f ms: %.3fx, %.3f ms CPU per probe "
                    "(user %.3f, kernel %.3f)\n",
                    r + 1, run.elapsedMs, run.boundMs, run.ratio, run.cpuPerProbeMs,
                    run.userPerProbeMs, run.systemPerProbeMs);
        const auto bare =
            bench::bareTlsProbes(ports, tls.caPem(), kName, offeredAlpn().front(), kProbeSlots);
        bareCpu.push_back(bare.cpuMs / bare.probes);
        floorRatios.push_back(run.cpuPerProbeMs / bareCpu.back());
        std::printf("       bare floor: %d probes, %d verified, %.1f ms, %.3f ms CPU per probe "
                    "(user %.3f, kernel %.3f): the probe costs %.2fx the floor\n",
                    bare.probes, bare.handshakes, bare.elapsedMs, bareCpu.back(),
                    bare.userMs / bare.probes, bare.systemMs / bare.probes, floorRatios.back());
    }
    auto meanSd = [&](double Run::*field) {
        double sum = 0, squares = 0;
        for (const auto& run : runs)
            sum += run.*field;
        const double mean = sum / runs.size();
        for (const auto& run : runs)
            squares += (run.*field - mean) * (run.*field - mean);
        return std::pair{mean, std::sqrt(squares / std::max<std::size_t>(1, runs.size() - 1))};
    };
    const auto [ratio, ratioSd] = meanSd(&Run::ratio);
    const auto [cpu, cpuSd] = meanSd(&Run::cpuPerProbeMs);
    const auto [user, userSd] = meanSd(&Run::userPerProbeMs);
    const auto [kernel, kernelSd] = meanSd(&Run::systemPerProbeMs);
    std::printf("ratio %.3f +- %.3f, CPU per probe %.3f +- %.3f ms (user %.3f +- %.3f, kernel %.3f "
                "+- %.3f)\n",
                ratio, ratioSd, cpu, cpuSd, user, userSd, kernel, kernelSd);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    std::printf("bare floor: median %.3f ms CPU per probe (%.3f-%.3f); the probe over the floor: "
                "median %.2fx\n",
                median(bareCpu), *std::min_element(bareCpu.begin(), bareCpu.end()),
                *std::max_element(bareCpu.begin(), bareCpu.end()), median(floorRatios));
    return 0;
}
