// Codec throughput (bytes per second) and the messenger's method-call round trip between
// two threads (median over repetitions).
#include <engine/allocator.h>
#include <engine/channels.h>
#include <engine/codec.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include <malloc.h>

using namespace engine;

namespace {

void encodeDecodeCall(benchmark::State& state, const MethodCall& call) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        Message encoded = encodeMethodCall(call);
        MethodCall decoded = decodeMethodCall(encoded);
        benchmark::DoNotOptimize(decoded);
        bytes += encoded.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same call with the C library's own thresholds (128 KiB: each large block mapped fresh)
// and with the program's setting (engine::keepLargeBlocksForReuse). Run with repetitions and
// --benchmark_enable_random_interleaving=true so the two alternate within one run.
void BM_MethodCallWith256KiBText(benchmark::State& state) {
    if (state.range(0) == 0) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    } else {
        keepLargeBlocksForReuse();
    }
    Map argument;
    argument.emplace(Value("config"), Value(std::string(256 * 1024, 'c')));
    encodeDecodeCall(state, MethodCall{"startKwt", Value(std::move(argument))});
    state.SetLabel(state.range(0) == 0 ? "library thresholds" : "kept for reuse");
}
BENCHMARK(BM_MethodCallWith256KiBText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MapOf1000SmallEntries(benchmark::State& state) {
    Map entries;
    for (int i = 0; i < 1000; ++i) {
        entries.emplace(Value("key" + std::to_string(i)), Value(std::int32_t{i}));
    }
    encodeDecodeCall(state, MethodCall{"update", Value(std::move(entries))});
}
BENCHMARK(BM_MapOf1000SmallEntries)->Unit(benchmark::kMicrosecond);

// The platform side answers on a thread of its own (as the host's core channel does); the
// caller waits on its event loop for the reply.
void BM_MessengerRoundTripBetweenThreads(benchmark::State& state) {
    MessengerPair pair;
    QThread platformThread;
    QObject platformContext;
    platformContext.moveToThread(&platformThread);
    platformThread.start();
    auto host = std::make_unique<MethodChannel>(pair.platformEnd(), "bench/core", &platformContext);
    host->setMethodCallHandler(
        [](const MethodCall&, MethodReply reply) { reply.success(Value("STOPPED")); });

    QObject appContext;
    MethodChannel app(pair.appEnd(), "bench/core", &appContext);
    for (auto _ : state) {
        bool answered = false;
        app.invokeMethod("getKwtStatus", Value(), [&](MethodResult) { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    host.reset();
    platformThread.quit();
    platformThread.wait();
}
BENCHMARK(BM_MessengerRoundTripBetweenThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline of the round trip: the same two threads and event loops, a bare queued call
// there and a bare queued answer back, without channels, codec or messenger.
void BM_BareQueuedRoundTripBetweenThreads(benchmark::State& state) {
    QThread platformThread;
    QObject platformContext;
    platformContext.moveToThread(&platformThread);
    platformThread.start();
    QObject appContext;
    for (auto _ : state) {
        bool answered = false;
        QMetaObject::invokeMethod(
            &platformContext,
            [&] {
                QMetaObject::invokeMethod(
                    &appContext, [&] { answered = true; }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    platformThread.quit();
    platformThread.wait();
}
BENCHMARK(BM_BareQueuedRoundTripBetweenThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
