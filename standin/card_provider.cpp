#include "card_provider.h"

#include "crypto_util.h"

#include <algorithm>
#include <cctype>

namespace standin {
namespace {

Reply providerError(int status, const std::string& type, const std::string& code,
                    const std::string& message) {
    Json error = Json::object();
    error["type"] = type;
    if (!code.empty())
        error["code"] = code;
    error["message"] = message;
    Reply reply;
    reply.status = status;
    reply.body = Json{{"error", error}}.dump();
    reply.code = status;
    return reply;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string formDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> formFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        const auto end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const auto equals = pair.find('=');
        if (!pair.empty())
            fields[formDecoded(pair.substr(0, equals))] =
                equals == std::string::npos ? std::string() : formDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

bool luhnValid(const std::string& digits) {
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (!std::isdigit(static_cast<unsigned char>(*it)))
            return false;
        int digit = *it - '0';
        if (doubled && (digit *= 2) > 9)
            digit -= 9;
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

std::string hostOf(const Call& call) {
    std::string name = call.header("host");
    if (const auto colon = name.rfind(':'); colon != std::string::npos)
        name.erase(colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace

CardProvider& cardProvider() {
    static CardProvider provider;
    return provider;
}

std::optional<Reply> CardProvider::handle(const Call& call) {
    if (hostOf(call) != kHost)
        return std::nullopt;
    if (call.target != "/v1/tokens")
        return providerError(404, "invalid_request_error", "", "Unrecognized request URL.");
    if (call.method != "POST")
        return providerError(405, "invalid_request_error", "", "Only POST creates a token.");
    const std::string authorization = call.header("authorization");
    if (authorization.rfind("Bearer pk_", 0) != 0)
        return providerError(401, "invalid_request_error", "", "Invalid API Key provided.");
    if (call.header("content-type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return providerError(400, "invalid_request_error", "", "Invalid request body.");
    auto fields = formFields(call.body);
    for (const char* name : {"card[number]", "card[exp_month]", "card[exp_year]", "card[cvc]"}) {
        if (fields[name].empty())
            return providerError(400, "invalid_request_error", "parameter_missing",
                                 std::string("Missing required param: ") + name + ".");
    }
    const std::string number = fields["card[number]"];
    if (number == "4000000000000119") {
        Reply reply;
        reply.status = 502;
        reply.body = "<html><body>Bad gateway</body></html>";
        reply.contentType = "text/html";
        return reply;
    }
    if (!luhnValid(number))
        return providerError(402, "card_error", "incorrect_number",
                             "Your card number is incorrect.");
    if (number == "4000000000000002")
        return providerError(402, "card_error", "card_declined", "Your card was declined.");
    const std::string cvc = fields["card[cvc]"];
    if (cvc.size() < 3 || cvc.size() > 4)
        return providerError(402, "card_error", "invalid_cvc",
                             "Your card's security code is invalid.");
    const std::string token = "tok_" + randomHex(12);
    {
        std::lock_guard lock(mutex_);
        ++issued_;
    }
    Json card = Json::object();
    card["last4"] = number.substr(number.size() - 4);
    card["exp_month"] = fields["card[exp_month]"];
    card["exp_year"] = fields["card[exp_year]"];
    // The fields held the card: overwrite them before they go.
    for (auto& [name, value] : fields)
        std::fill(value.begin(), value.end(), '\0');
    Reply reply;
    reply.status = 200;
    reply.body = Json{{"id", token}, {"object", "token"}, {"card", card}}.dump();
    return reply;
}

int CardProvider::issuedCount() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

Json CardProvider::clientSettings(const std::string& listenerAddress) {
    Json settings = Json::object();
    settings["cardTokenUrl"] = "https://" + std::string(kHost) + "/v1/tokens";
    settings["hostMappings"] = Json{{kHost, listenerAddress}};
    return settings;
}

} // namespace standin
