#include "shop/card_token_client.h"

#include "platform/json.h"
#include "platform/qt_http_transport.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QHostAddress>

#include <algorithm>
#include <array>
#include <utility>

namespace corvalin::shop {

namespace {

void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

std::string formEncoded(std::string_view text) {
    const QByteArray encoded =
        QByteArray(text.data(), static_cast<qsizetype>(text.size())).toPercentEncoding();
    return encoded.toStdString();
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool mayCarryCardData(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    // Plain http stays on this machine: a local test double, never the network.
    if (scheme != "http")
        return false;
    const QString host = url.host().toLower();
    return host == "localhost" || QHostAddress(host).isLoopback();
}

} // namespace

CardDetails::CardDetails(std::string number, std::string expiry, std::string cvc)
    : number_(std::move(number)), expiry_(std::move(expiry)), cvc_(std::move(cvc)) {}

CardDetails::CardDetails(CardDetails&& other) noexcept
    : number_(std::move(other.number_)), expiry_(std::move(other.expiry_)),
      cvc_(std::move(other.cvc_)) {
    wipe(other.number_);
    wipe(other.expiry_);
    wipe(other.cvc_);
}

CardDetails::~CardDetails() {
    wipe(number_);
    wipe(expiry_);
    wipe(cvc_);
}

std::optional<std::string> cardTokenFormBody(const CardDetails& card) {
    std::string digits;
    for (char c : card.number()) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    const auto slash = card.expiry().find('/');
    if (slash == std::string::npos || card.expiry().find('/', slash + 1) != std::string::npos) {
        wipe(digits);
        return std::nullopt;
    }
    std::string month = trimmed(std::string_view(card.expiry()).substr(0, slash));
    std::string year = trimmed(std::string_view(card.expiry()).substr(slash + 1));
    if (year.size() == 2)
        year = "20" + year;
    std::string cvc = trimmed(card.cvc());
    const std::array<std::pair<const char*, std::string*>, 4> fields = {{
        {"card[number]", &digits},
        {"card[exp_month]", &month},
        {"card[exp_year]", &year},
        {"card[cvc]", &cvc},
    }};
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body.push_back('&');
        body += formEncoded(name);
        body.push_back('=');
        body += formEncoded(*value);
        wipe(*value);
    }
    return body;
}

std::optional<platform::HttpRequest> buildCardTokenRequest(const std::string& tokenUrl,
                                                           const std::string& publishableKey,
                                                           std::string formBody) {
    const QUrl url(QString::fromStdString(tokenUrl), QUrl::StrictMode);
    if (!mayCarryCardData(url)) {
        wipe(formBody);
        return std::nullopt;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + publishableKey},
                       {"Content-Type", "application/x-www-form-urlencoded"},
                       {"Cache-Control", "no-store"}};
    request.body = std::move(formBody);
    request.followRedirects = false;
    request.maxBodyBytes = 256 * 1024;
    return request;
}

CardTokenOutcome readCardTokenAnswer(const platform::HttpResponse& response) {
    CardTokenOutcome outcome;
    outcome.status = response.status;
    const Json body = readJson(response.body);
    if (body.is_discarded()) {
        outcome.failure = "FormatException: the card provider's answer is not JSON";
        return outcome;
    }
    if (response.status == 200) {
        if (body.is_object() && body.contains("id") && body["id"].is_string())
            outcome.token = body["id"].get<std::string>();
        else
            outcome.failure = "FormatException: the card provider's answer carries no token";
        return outcome;
    }
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        const Json& error = body["error"];
        if (error.contains("message") && error["message"].is_string())
            outcome.providerMessage = error["message"].get<std::string>();
    }
    return outcome;
}

HttpCardTokenClient::HttpCardTokenClient(platform::HttpTransportFactory transports)
    : transports_(std::move(transports)) {}

QCoro::Task<CardTokenOutcome> HttpCardTokenClient::requestToken(std::string tokenUrl,
                                                                std::string publishableKey,
                                                                CardDetails card) {
    CardTokenOutcome outcome;
    std::optional<std::string> body = cardTokenFormBody(card);
    if (!body) {
        outcome.failure = "Invalid expiry date";
        co_return outcome;
    }
    auto request = buildCardTokenRequest(tokenUrl, publishableKey, std::move(*body));
    if (!request) {
        outcome.failure = "The card provider's address is not a secure one";
        co_return outcome;
    }
    std::unique_ptr<platform::HttpTransport> transport = transports_();
    auto monitor = std::make_shared<platform::ExchangeMonitor>();
    platform::HttpOutcome answer = co_await transport->send(std::move(*request), monitor);
    transport->close();
    if (auto* failure = std::get_if<platform::TransportFailure>(&answer)) {
        outcome.failure = failure->text;
        co_return outcome;
    }
    co_return readCardTokenAnswer(std::get<platform::HttpResponse>(answer));
}

platform::HttpTransportFactory cardTokenTransportFactory() {
    return [] {
        return std::make_unique<platform::QtHttpTransport>(
            platform::QtHttpTransportOptions::fromSettings(platform::appSettings()));
    };
}

} // namespace corvalin::shop
