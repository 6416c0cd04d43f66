/*
 * Launches a helper program for a test and talks to it over HTTP. The constructor passes it two
 * output paths in a scratch folder, waits for the JSON file to appear and parses it into `info_`,
 * which the later calls read for addresses and the CA path. Any failure on that way leaves `info_`
 * null, so a test asks `started()` before using the rest.
 */
#include "standin_process.h"

#include "platform/qt_http_transport.h"

#include <QFile>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

using corvalin::Json;
namespace platform = corvalin::platform;

StandinProcess::StandinProcess(std::vector<std::string> arguments) {
    const std::string info = folder_.path() + "/info.json";
    const char* out = std::getenv("CORVALIN_OUT_DIR");
    const std::string program =
        out ? std::string(out) + "/corvalin-standin" : CORVALIN_STANDIN_PROGRAM;
    QStringList args{"--info-out", QString::fromStdString(info), "--ca-out",
                     QString::fromStdString(folder_.path() + "/ca.pem")};
    for (const auto& argument : arguments)
        args << QString::fromStdString(argument);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QString::fromStdString(program), args);
    if (!process_->waitForStarted(10000))
        return;
    if (!waitFor([&] { return QFile::exists(QString::fromStdString(info)); }, 20s))
        return;
    std::stringstream text;
    text << std::ifstream(info).rdbuf();
    // Parsing without exceptions marks bad text as discarded; turning that into null keeps
    // `started()` false.
    info_ = Json::parse(text.str(), nullptr, false);
    if (info_.is_discarded())
        info_ = Json();
}

StandinProcess::~StandinProcess() {
    // The process is stopped here, before the members go, so the scratch folder is removed only
    // after the wait.
    if (process_) {
        process_->terminate();
        process_->waitForFinished(10000);
    }
}

std::unique_ptr<corvalin::backend::HttpClientPool> StandinProcess::makePool() const {
    const std::string ca = caFile();
    // The path is captured by value, so the factory can make transports without reaching back into
    // this object.
    return std::make_unique<corvalin::backend::HttpClientPool>([ca] {
        platform::QtHttpTransportOptions options;
        options.extraCaFile = ca;
        return std::make_unique<platform::QtHttpTransport>(options);
    });
}

Json StandinProcess::control(const std::string& method, const std::string& path,
                             const std::optional<Json>& body) const {
    platform::QtHttpTransport transport({});
    platform::HttpRequest request{
        method,
        QUrl(QString::fromStdString(info_.value("controlUrl", "") + path)),
        {{"Content-Type", "application/json"}},
        body ? std::optional<std::string>(body->dump()) : std::nullopt};
    const auto outcome =
        runTask(transport.send(request, std::make_shared<platform::ExchangeMonitor>()));
    const auto* response = outcome ? std::get_if<platform::HttpResponse>(&*outcome) : nullptr;
    // A body that is not JSON comes back as a discarded value, not null, so callers test for the
    // type they expect.
    return response ? Json::parse(response->body, nullptr, false) : Json();
}

Json StandinProcess::requests(std::uint64_t since) const {
    const Json answer = control("GET", "/control/requests?since=" + std::to_string(since));
    return answer.is_object() ? answer["data"]["requests"] : Json::array();
}

} // namespace testing_support
