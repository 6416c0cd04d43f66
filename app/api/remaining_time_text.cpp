/*
 * Turns a membership's remaining time into one short text, choosing the unit here and leaving the
 * wording to the messages object.
 */
#include "api/remaining_time_text.h"

#include "api/catalog_records.h"

namespace corvalin::api {

std::string EnglishRemainingTimeMessages::daysRemaining(std::int64_t count) const {
    // Only 1 takes the singular. A count of 0 would use the plural, but membershipRemainingText
    // passes only positive days.
    return count == 1 ? "1 day remaining" : std::to_string(count) + " days remaining";
}

std::string EnglishRemainingTimeMessages::hoursRemaining(std::int64_t hours) const {
    return std::to_string(hours) + "h remaining";
}

std::string EnglishRemainingTimeMessages::minutesRemaining(std::int64_t minutes) const {
    return std::to_string(minutes) + "m remaining";
}

std::string membershipRemainingText(const Membership& membership,
                                    const RemainingTimeMessages& messages) {
    if (const auto days = membership.remainingDays(); days > 0)
        return messages.daysRemaining(days);
    // Reached when no day remains: 5 hours give "5h remaining", and 0 hours switch to minutes.
    const auto hours = membership.remainingHours();
    if (hours < 1)
        return messages.minutesRemaining(membership.remainingMinutes());
    return messages.hoursRemaining(hours);
}

} // namespace corvalin::api
