#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <string>
#include <vector>

namespace corvalin::api {

struct LegalDocuments {
    Json id; // kept as the service sent it; null when none
    std::string hash;
    std::string userAgreement;
    std::string privacyPolicy;
    ServiceTime createdAt, updatedAt;

    static LegalDocuments fromJson(const Json& json);
    Json toJson() const;
};

// The answer of the legal route: {"legal": {...}} or {"legals": [{...}, ...]}.
LegalDocuments decodeLegalAnswer(const Json& data);
// The entries of a list whose user agreement and privacy policy both hold text.
std::vector<Json> filterCompleteLegalDocuments(const Json& value);
// The rule object of the rule route: {"rule": {...}} or {"rules": [{...}, ...]}, kept as a map.
Json decodeRuleAnswer(const Json& data);

} // namespace corvalin::api
