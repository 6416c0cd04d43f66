// corvalin-standin: the local HTTPS stand-in of the service for the demo and the tests.
#include "card_provider.h"
#include "crypto_util.h"
#include "http_front.h"
#include "service.h"
#include "standin_options.h"
#include "tls_material.h"
#include "tunnel_config.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>

namespace {

// Writes through a temporary file so readers never see half a file.
bool writeFileAtomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return false;
        out << content;
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace standin;
    std::string error;
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "[standin] " << error << "\n" << usageText();
        return 2;
    }

    // Stop signals are taken by sigwait below, not by whichever thread they land on.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> names{"localhost", "127.0.0.1"};
    if (options->host != "127.0.0.1" && options->host != "0.0.0.0")
        names.push_back(options->host);
    names.insert(names.end(), options->names.begin(), options->names.end());
    for (const auto& name : OutsideHosts::hostNames())
        names.push_back(name);
    names.push_back(CardProvider::kHost);
    for (const auto& name : tunnelNodeHostNames()) // the loopback nodes' TLS names
        names.push_back(name);
    const TlsMaterial tls = TlsMaterial::create(names);

    ServiceOptions serviceOptions;
    serviceOptions.stateFile = options->stateFile;
    serviceOptions.roomId = options->roomId;
    serviceOptions.ratePerSecond = options->ratePerSecond;
    serviceOptions.rateBurst = options->rateBurst;
    if (options->ratePerSecond <= 0)
        serviceOptions.guardedRatePerSecond = 0; // "--rate-limit 0" turns every limit off
    serviceOptions.settings.publicKey = freshEd25519PublicKey();
    serviceOptions.settings.deviceLimit = options->deviceLimit;
    serviceOptions.settings.platforms = options->platforms;

    // The base URL names the port, which is known only once the listener is bound.
    auto service = std::make_unique<Service>(serviceOptions);
    HttpFront front(*service, tls);
    if (!front.bind(options->host, options->port, options->controlPort)) {
        std::cerr << "[standin] Cannot bind the listening ports" << std::endl;
        return 1;
    }
    const std::string apiHost = options->host == "0.0.0.0" ? "127.0.0.1" : options->host;
    const std::string baseUrl =
        "https://" + apiHost + ":" + std::to_string(front.apiPort()) + "/v1";
    service->setBaseUrl(baseUrl);
    const std::string controlUrl = "http://127.0.0.1:" + std::to_string(front.controlPort());
    front.start();

    // Absolute, so the client finds the CA whatever folder it is started from.
    const std::string caPath = absolutePath(
        options->caOut.value_or(options->settingsOut ? *options->settingsOut + ".ca.pem" : ""));
    if (!caPath.empty() && !writeFileAtomically(caPath, tls.caPem())) {
        std::cerr << "[standin] Cannot write the CA certificate to " << caPath << std::endl;
        return 1;
    }
    if (options->infoOut) {
        Json info = Json::object();
        info["apiBase"] = baseUrl;
        info["controlUrl"] = controlUrl;
        info["caFile"] = caPath;
        info["roomId"] = service->roomId();
        info["cardTokenUrl"] = CardProvider::clientSettings("")["cardTokenUrl"];
        info["cardHostMapping"] = apiHost + ":" + std::to_string(front.apiPort());
        if (!writeFileAtomically(*options->infoOut, info.dump(2))) {
            std::cerr << "[standin] Cannot write " << *options->infoOut << std::endl;
            return 1;
        }
    }
    if (options->settingsOut) {
        // The client's settings file: the discovery sources and their host mappings (the
        // client finds the API through them; "apiBase" is for debugging only and left out),
        // the room identifier and the CA to trust.
        Json clientSettings =
            OutsideHosts::clientSettings(apiHost + ":" + std::to_string(front.apiPort()));
        const std::string listener = apiHost + ":" + std::to_string(front.apiPort());
        const Json cards = CardProvider::clientSettings(listener);
        clientSettings["cardTokenUrl"] = cards["cardTokenUrl"];
        clientSettings["hostMappings"].update(cards["hostMappings"]);
        clientSettings["promoCode"] = "WELCOME10";
        clientSettings["roomId"] = service->roomId();
        clientSettings["extraCaFile"] = caPath;
        if (!writeFileAtomically(*options->settingsOut, clientSettings.dump(2))) {
            std::cerr << "[standin] Cannot write " << *options->settingsOut << std::endl;
            return 1;
        }
    }
    std::cerr << "[standin] Serving " << baseUrl << " (control " << controlUrl << ")" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "[standin] Stopping" << std::endl;
    front.stop();
    return 0;
}
