#pragma once

#include <cstdint>
#include <string>

namespace corvalin::api {

struct Membership;

// The three remaining-time messages of the language tables. The English table below serves until
// the localized tables provide their own.
class RemainingTimeMessages {
public:
    virtual ~RemainingTimeMessages() = default;
    virtual std::string daysRemaining(std::int64_t count) const = 0;
    virtual std::string hoursRemaining(std::int64_t hours) const = 0;
    virtual std::string minutesRemaining(std::int64_t minutes) const = 0;
};

class EnglishRemainingTimeMessages final : public RemainingTimeMessages {
public:
    std::string daysRemaining(std::int64_t count) const override;
    std::string hoursRemaining(std::int64_t hours) const override;
    std::string minutesRemaining(std::int64_t minutes) const override;
};

// Days when at least one remains, else minutes under an hour, else hours.
std::string membershipRemainingText(const Membership& membership,
                                    const RemainingTimeMessages& messages);

} // namespace corvalin::api
