/*
 * Runs a table of addresses through openableUrl and checks only whether a result comes back, not
 * its content. The scheme is matched without regard to case, but an allowed scheme with nothing
 * after it, such as "mailto:", is still refused.
 */
#include "url_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenableUrl, OnlyWebAndMailAddressesAreOpened) {
    const std::pair<const char*, bool> probes[] = {
        {"https://example.test/r/AB12", true},
        {"http://example.test", true},
        {"HTTPS://EXAMPLE.TEST/x?y=%2F", true},
        {"mailto:support@example.test", true},
        {"mailto:", false},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tg://msg?text=hi", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {"https://exa mple.test", false},
    };
    for (const auto& [text, openable] : probes)
        EXPECT_EQ(corvalin::plugins::openableUrl(text).has_value(), openable) << text;
}

} // namespace
