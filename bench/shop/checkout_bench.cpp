// The checkout sheet from opening (over a window, as the shop opens it) to the QR code shown,
// against the stand-in over HTTPS on loopback, next to the same two requests (create the order, pay
// it with a redirect method) sent back to back through the endpoint groups alone; and the QR image
// by itself.
#include "api/api_provider.h"
#include "api/api_service.h"
#include "api/endpoint_groups_shop.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/coroutines.h"
#include "platform/qr_code.h"
#include "platform/qt_http_transport.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"
#include "shell/ui/qr_image.h"
#include "shell/ui/titled_sheet.h"
#include "shop/card_token_client.h"
#include "shop/checkout_service.h"
#include "shop/ui/checkout_sheet.h"

#include "inprocess_standin.h"
#include "standin_client.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <memory>

namespace {

using namespace corvalin;
using bench_support::runToEnd;

void waitUntil(const std::function<bool()>& condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The stand-in in this process, one signed-in account and the app's provider over a client on
// the real transport.
struct Bench {
    bench_support::InProcessStandin standin{"checkout-bench"};
    std::string token;
    std::unique_ptr<backend::HttpClientPool> pool;
    std::unique_ptr<backend::ApiClient> client;
    platform::SecretProtector secrets{std::make_shared<bench_support::ZeroKey>()};
    std::unique_ptr<api::ApiService> service;
    std::unique_ptr<api::ApiProvider> provider;

    Bench() {
        token = standin.registerAccount(R"({"name":"bench","serial":"bench","system":"linux",)"
                                        R"("username":"checkoutbench","password":"secret-1"})");
        bench_support::StandinClient made(standin);
        pool = std::move(made.pool);
        client = std::move(made.client);
        client->setToken(token);
        backend::SessionDependencies dependencies;
        dependencies.client = client.get();
        dependencies.timers = &platform::systemTimers();
        dependencies.secrets = &secrets;
        service = std::make_unique<api::ApiService>(std::move(dependencies));
        service->token = token;
        service->currentUser =
            std::make_shared<Json>(Json{{"id", 1}, {"username", "checkoutbench"}});
        provider = std::make_unique<api::ApiProvider>(*service);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

shop::CheckoutOptions monthly() {
    shop::CheckoutOptions options;
    options.product = Json{{"id", "2"}, {"name", "Monthly"}, {"price", 999}};
    options.amount = 999;
    options.quantity = 1;
    return options;
}

// Notes when a frame has painted the widget with a given key.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLatin1String key) : key_(key) { qApp->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == key_)
            painted = true;
        return false;
    }

private:
    QLatin1String key_;
};

// The app's window the sheet opens over, made and shown once, as the app's window is there
// before any purchase.
std::unique_ptr<QWidget>& appWindowHolder() {
    static std::unique_ptr<QWidget> window;
    return window;
}

QWidget& appWindow() {
    auto& window = appWindowHolder();
    if (!window) {
        window = std::make_unique<QWidget>();
        window->resize(420, 1000);
        window->show();
        waitUntil([&] {
            return window->windowHandle() != nullptr && window->windowHandle()->isExposed();
        });
        QCoreApplication::processEvents();
    }
    return *window;
}

// Opens the sheet as the shop does (over the window, 80 % of its height), waits until a frame
// has drawn the methods as a user must before choosing, chooses Alipay and continues, and waits
// until a frame has drawn the QR code. Answers the sheet, to be closed after the clock stops.
QPointer<shell::TitledSheet> sheetToQr(std::int64_t* failures) {
    QWidget& window = appWindow();
    PaintWatch methodsDrawn(QLatin1String("checkout-method-alipay"));
    PaintWatch qrDrawn(QLatin1String("checkout-qr"));
    platform::launch(&window, [](QWidget* context) -> QCoro::Task<> {
        auto opening = shop::openCheckoutSheet(context, monthly());
        co_await std::move(opening);
    }(&window));
    auto* sheet = window.findChild<shell::TitledSheet*>();
    auto* panel = sheet != nullptr ? sheet->findChild<shop::CheckoutPanel*>() : nullptr;
    if (panel == nullptr) {
        ++*failures;
        return sheet;
    }
    auto& checkout = panel->controller();
    waitUntil([&] {
        return (checkout.state() == shop::PaymentState::selectMethod && methodsDrawn.painted) ||
               checkout.state() == shop::PaymentState::error;
    });
    if (checkout.state() == shop::PaymentState::error) {
        ++*failures;
        return sheet;
    }
    checkout.selectMethod("alipay");
    runToEnd(checkout.createPayment());
    if (checkout.state() != shop::PaymentState::qrCode) {
        ++*failures;
        return sheet;
    }
    waitUntil([&] { return qrDrawn.painted; });
    auto* qr = panel->findChild<QLabel*>("checkout-qr");
    if (qr == nullptr || qr->pixmap().isNull())
        ++*failures;
    return sheet;
}

void closeSheet(QPointer<shell::TitledSheet> sheet) {
    if (!sheet)
        return;
    sheet->close();
    // Deferred deletions wait for the event loop, which the benchmark's own loops are not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitUntil([&] { return sheet.isNull(); });
}

QCoro::Task<> bareOrderAndPayment(backend::ApiClient& client, std::int64_t* failures) {
    auto order = co_await api::OrderApi(client).createOrder("2", 1);
    if (order.code != 0 || !order.data) {
        ++*failures;
        co_return;
    }
    auto payment = co_await api::PaymentApi(client).create(order.data->id, "alipay", std::nullopt,
                                                           std::nullopt);
    if (payment.code != 0)
        ++*failures;
}

// Each iteration runs the sheet once and the bare requests once, in turn, so both see the same
// machine load; the counters give each one's mean.
void BM_CheckoutSheetToQrAgainstBareRequests(benchmark::State& state) {
    Bench& b = bench();
    shop::checkoutEnvironmentFactory() = [&b](QWidget*) {
        shop::CheckoutEnvironment environment;
        environment.service = std::make_shared<shop::ProviderCheckoutService>(b.provider.get());
        environment.cards =
            std::make_shared<shop::HttpCardTokenClient>(shop::cardTokenTransportFactory());
        environment.timers = &platform::systemTimers();
        return environment;
    };
    double sheetMs = 0, bareMs = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto sheet = sheetToQr(&failures);
        sheetMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        closeSheet(sheet);
        start = std::chrono::steady_clock::now();
        runToEnd(bareOrderAndPayment(*b.client, &failures));
        bareMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["sheet_ms"] = sheetMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = sheetMs / bareMs;
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_CheckoutSheetToQrAgainstBareRequests)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// The QR body's image: a payment page's address encoded and drawn at 180 px on a 2x screen.
void BM_QrImage(benchmark::State& state) {
    const std::string page = "https://pay.standin.test/alipay/123456?session=0123456789abcdef";
    const shell::QrDrawStyle style{Qt::black, Qt::white, 10, shell::QrModuleShape::square};
    for (auto _ : state) {
        const auto code = platform::QrCode::encode(page, platform::QrErrorCorrection::low);
        QImage image = shell::renderQrImage(*code, 180, style, 2.0);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_QrImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    appWindowHolder().reset(); // before the application goes
    return 0;
}
