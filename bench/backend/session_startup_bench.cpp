// Start to "session refreshed" with a stored session against the stand-in on loopback (TLS),
// next to the exchanges nothing can avoid, measured with a bare client in the same run: one
// new TLS connection and one POST /bootstrap.
#include "backend/api_client.h"
#include "backend/api_session.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/preferences_store.h"
#include "platform/qt_http_transport.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

#include "inprocess_standin.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoroTask>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using namespace corvalin;

// Gives the same key on every call, so that what the first run encrypts can be read by every later
// run.
class FixedKey final : public platform::SecretKeySource {
public:
    std::optional<platform::SecretKey> obtainKey() override { return platform::SecretKey{}; }
};

// Starts the task and handles events until it has finished. The flag is a local that the runner
// refers to, which holds because this function returns only after it is set.
void runUntilDone(QCoro::Task<> task) {
    bool done = false;
    auto runner = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    };
    runner(std::move(task), done);
    // Sleeps until an event arrives, unlike a polling loop, and looks at the flag again after each
    // batch.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The stand-in in this process, a guest account, and a preferences file holding its session.
struct Fixture {
    bench_support::InProcessStandin standin{"session-bench"};
    std::filesystem::path folder;
    std::string caFile = standin.caFile;
    std::string apiBase = standin.apiBase();
    std::string token;
    platform::SecretProtector secrets{std::make_shared<FixedKey>()};
    standin::Service* service = standin.service.get();

    Fixture() {
        // The process id keeps two benchmark processes from sharing a folder and overwriting each
        // other's session.
        folder = std::filesystem::temp_directory_path() /
                 ("session-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        token = standin.registerAccount(R"({"name":"bench","serial":"bench","system":"linux"})");

        // One run of the app signs in and saves the session.
        Run first(*this);
        first.session->token = token;
        first.session->syncClientToken();
        bool checked = false;
        auto check = [](backend::ApiSession& s, bool& flag) -> QCoro::Task<> {
            // Only this exact message counts as signed in. Without a valid session the later runs
            // would measure something else, so the constructor throws.
            backend::ResultMap result = co_await s.checkSession(false);
            flag = result["message"] == "Authentication valid";
        };
        runUntilDone(check(*first.session, checked));
        if (!checked)
            throw std::runtime_error("the benchmark's account could not sign in");
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    // One start of the app: new connections, client, preferences and session.
    struct Run {
        // The order matters: the client uses the pool, and the session holds plain pointers to the
        // client and the preferences. Destruction runs in reverse, so the session goes before
        // everything it points to.
        std::unique_ptr<backend::HttpClientPool> pool;
        std::unique_ptr<backend::ApiClient> client;
        std::unique_ptr<platform::PreferencesStore> preferences;
        std::unique_ptr<backend::ApiSession> session;

        explicit Run(Fixture& fixture) {
            // The factory gets its own copy of the path and doesn't depend on the fixture when it
            // makes a transport.
            const std::string ca = fixture.caFile;
            pool = std::make_unique<backend::HttpClientPool>([ca] {
                platform::QtHttpTransportOptions options;
                options.extraCaFile = ca;
                return std::make_unique<platform::QtHttpTransport>(options);
            });
            client = std::make_unique<backend::ApiClient>(
                std::make_shared<backend::FixedEndpointSource>(fixture.apiBase), *pool,
                platform::systemTimers(), fixture.service->roomId());
            // Every run opens the same file, which is how the session saved by the fixture's first
            // run reaches the measured ones.
            preferences =
                std::make_unique<platform::PreferencesStore>(fixture.folder / "preferences.json");
            backend::SessionDependencies dependencies;
            dependencies.client = client.get();
            dependencies.timers = &platform::systemTimers();
            dependencies.secrets = &fixture.secrets;
            // The coroutine reads the captured pointer before it could suspend, so it doesn't need
            // the lambda to stay alive afterwards. The session gets a pointer only; the run owns
            // the store.
            dependencies.openPreferences =
                [store = preferences.get()]() -> QCoro::Task<platform::PreferencesStore*> {
                co_return store;
            };
            session = std::make_unique<backend::ApiSession>(std::move(dependencies));
            // Part of the constructor, so a finished Run has its storage ready, and the
            // benchmark's time includes this step.
            runUntilDone(session->initStorage());
        }
    };
};

// Deferred deletions wait for a return to the event loop that this benchmark never makes:
// run them, so the connections of a finished run close before the next one opens its own.
void closeDroppedConnections() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Built on the first call. Both benchmarks make it before their loops, so registering and signing
// in are not timed.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The time covers building a Run, with its storage set up, and the refresh that follows. Checking
// the result and closing the connections happen while the clock is paused.
void BM_StartToSessionRefreshed(benchmark::State& state) {
    Fixture& f = fixture();
    std::int64_t failures = 0;
    for (auto _ : state) {
        auto run = std::make_unique<Fixture::Run>(f);
        runUntilDone(run->session->refreshSessionIfStale());
        state.PauseTiming();
        // Both conditions are needed: a run that is signed in but has no recorded refresh did not
        // do the work being measured. Failures are counted and shown next to the time, which is to
        // be read only when they are 0.
        if (!run->session->isSignedIn() || !run->session->lastSessionRefresh())
            ++failures;
        run.reset();
        closeDroppedConnections();
        state.ResumeTiming();
    }
    state.counters["failures"] = static_cast<double>(failures);
}

// The lower bound: the certificate file, the TLS settings and the body are prepared once, so an
// iteration holds little more than the connection and one exchange.
void BM_BareTlsConnectionAndBootstrap(benchmark::State& state) {
    Fixture& f = fixture();
    QFile caFile(QString::fromStdString(f.caFile));
    caFile.open(QIODevice::ReadOnly);
    QSslConfiguration tlsConfig = QSslConfiguration::defaultConfiguration();
    tlsConfig.addCaCertificates(QSslCertificate::fromData(caFile.readAll()));
    const QByteArray body =
        R"({"sections":["user","member","bonus","notices_unread","product","server"],"product":{}})";
    std::int64_t failures = 0;
    for (auto _ : state) {
        auto manager = std::make_unique<QNetworkAccessManager>(); // a new connection every time
        QNetworkRequest request(QUrl(QString::fromStdString(f.apiBase + "/bootstrap")));
        request.setSslConfiguration(tlsConfig);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + f.token));
        request.setRawHeader("X-Room-Id", QByteArray::fromStdString(f.service->roomId()));
        request.setRawHeader("X-Platform", "windows");
        request.setRawHeader("X-Route-Mode", "smart");
        QNetworkReply* reply = manager->post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Copies the body out of the reply, so the answer can still be checked and used after the
        // reply is gone.
        const QByteArray answer = reply->readAll();
        // Qt reports HTTP error statuses as reply errors too, so a refused request counts as a
        // failure here and not as a quick success.
        if (reply->error() != QNetworkReply::NoError || answer.isEmpty())
            ++failures;
        benchmark::DoNotOptimize(answer);
        state.PauseTiming();
        reply->deleteLater();
        // Without this the next iteration could reuse the open connection and skip the TLS
        // handshake. The manager also owns its replies.
        manager.reset();
        closeDroppedConnections();
        state.ResumeTiming();
    }
    state.counters["failures"] = static_cast<double>(failures);
}

// Run with --benchmark_enable_random_interleaving=true so the machine's load favours neither.
BENCHMARK(BM_BareTlsConnectionAndBootstrap)->UseRealTime()->Iterations(200)->Repetitions(5);
// Each benchmark makes 5 x 200 = 1,000 starts. Wall time counts, because waiting for an answer
// uses no CPU time on this thread.
BENCHMARK(BM_StartToSessionRefreshed)->UseRealTime()->Iterations(200)->Repetitions(5);

} // namespace
