#pragma once

#include "backend/endpoint_source.h"

namespace corvalin::backend {

// An endpoint source with one known base URL (the configured API base, or one set by a
// test). It never discovers; it records and logs failures.
class FixedEndpointSource final : public EndpointSource {
public:
    explicit FixedEndpointSource(std::optional<std::string> baseUrl = std::nullopt)
        : baseUrl_(std::move(baseUrl)) {}

    QCoro::Task<> initialize() override;
    QCoro::Task<> discover(std::optional<EndpointProbe> probe) override;
    std::optional<std::string> baseUrl() const override { return baseUrl_; }
    bool needsDiscovery() const override { return !baseUrl_; }
    bool isDiscovering() const override { return false; }
    void recordFailure(DiscoveryFailureReason reason, const std::string& detail) override;
    std::optional<DiscoveryFailure> lastFailure() const override { return lastFailure_; }
    void clearFailure() override { lastFailure_.reset(); }

    void setBaseUrl(std::optional<std::string> baseUrl) { baseUrl_ = std::move(baseUrl); }

private:
    std::optional<std::string> baseUrl_;
    std::optional<DiscoveryFailure> lastFailure_;
};

} // namespace corvalin::backend
