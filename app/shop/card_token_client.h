#pragma once

// The single-use card token from the card payment provider. The card's number, expiry and CVC
// travel only in this one request: it is built from nothing (none of the service's headers),
// goes over https (plain http only to this machine's loopback), follows no redirect, is never
// cached, and nothing of the card is logged or kept once the request is sent.

#include "platform/http_transport.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace corvalin::shop {

// What the user typed, only for the token request. Its texts are overwritten when it goes.
class CardDetails {
public:
    CardDetails(std::string number, std::string expiry, std::string cvc);
    ~CardDetails();
    CardDetails(CardDetails&& other) noexcept;
    CardDetails& operator=(CardDetails&&) = delete;
    CardDetails(const CardDetails&) = delete;
    CardDetails& operator=(const CardDetails&) = delete;

    const std::string& number() const { return number_; }
    const std::string& expiry() const { return expiry_; }
    const std::string& cvc() const { return cvc_; }

private:
    std::string number_;
    std::string expiry_;
    std::string cvc_;
};

// The form body of the token request; none when the expiry is not two parts around "/".
// The caller wipes the body once sent.
std::optional<std::string> cardTokenFormBody(const CardDetails& card);

// The request itself; none when the address may not carry card data (not https, and not
// plain http to the loopback).
std::optional<platform::HttpRequest> buildCardTokenRequest(const std::string& tokenUrl,
                                                           const std::string& publishableKey,
                                                           std::string formBody);

struct CardTokenOutcome {
    std::optional<std::string> token; // on HTTP 200
    int status = 0;                   // the HTTP status, 0 when none came
    // The provider's "error"."message" on another status, none when it sent none.
    std::optional<std::string> providerMessage;
    // The text of a failure without a readable answer (no connection, a body that is not JSON).
    std::optional<std::string> failure;
};

// Reads the provider's answer.
CardTokenOutcome readCardTokenAnswer(const platform::HttpResponse& response);

// Sends token requests over a transport of its own, so no connection, header or cached answer
// is shared with the service's client.
class CardTokenClient {
public:
    virtual ~CardTokenClient() = default;
    virtual QCoro::Task<CardTokenOutcome>
    requestToken(std::string tokenUrl, std::string publishableKey, CardDetails card) = 0;
};

// The real client over a fresh transport per request (the settings' trusted CAs and host
// mappings apply, nothing else).
class HttpCardTokenClient final : public CardTokenClient {
public:
    explicit HttpCardTokenClient(platform::HttpTransportFactory transports);
    QCoro::Task<CardTokenOutcome> requestToken(std::string tokenUrl, std::string publishableKey,
                                               CardDetails card) override;

private:
    platform::HttpTransportFactory transports_;
};

// The transport factory from the process settings.
platform::HttpTransportFactory cardTokenTransportFactory();

} // namespace corvalin::shop
