#include "api/legal_records.h"

#include "backend/api_errors.h"

namespace corvalin::api {
namespace {

// The object under `single`, else the first element of the array under `plural`.
const Json* singleOrFirst(const Json& data, const char* what, const char* single,
                          const char* plural) {
    const Json& object = requireObject(data, what);
    if (const auto it = object.find(single); it != object.end()) {
        return &requireObject(*it, std::string(what) + " member \"" + single + "\"");
    }
    if (const auto it = object.find(plural); it != object.end()) {
        if (!it->is_array()) {
            throw backend::AppException(std::string(what) + " member \"" + plural +
                                        "\" must be an array, not " + kindName(*it));
        }
        if (!it->empty()) {
            return &requireObject(it->front(), std::string(what) + " entry");
        }
    }
    return nullptr;
}

bool holdsText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    return it->get_ref<const std::string&>().find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

} // namespace

LegalDocuments LegalDocuments::fromJson(const Json& json) {
    const MemberReader r(json, "LegalDocuments");
    LegalDocuments documents;
    if (const Json* id = r.find("id"))
        documents.id = *id;
    documents.hash = r.text("hash");
    documents.userAgreement = r.text("user_agreement");
    documents.privacyPolicy = r.text("privacy_policy");
    documents.createdAt = parseServerTime(r.optionalTextForm("created_at"));
    documents.updatedAt = parseServerTime(r.optionalTextForm("updated_at"));
    return documents;
}

Json LegalDocuments::toJson() const {
    return Json{{"id", id},
                {"hash", hash},
                {"user_agreement", userAgreement},
                {"privacy_policy", privacyPolicy},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

LegalDocuments decodeLegalAnswer(const Json& data) {
    const Json* documents = singleOrFirst(data, "legal answer", "legal", "legals");
    if (!documents)
        throw backend::AppException("No legal document found");
    return LegalDocuments::fromJson(*documents);
}

std::vector<Json> filterCompleteLegalDocuments(const Json& value) {
    std::vector<Json> complete;
    if (!value.is_array())
        return complete;
    for (const Json& entry : value) {
        if (entry.is_object() && holdsText(entry, "user_agreement") &&
            holdsText(entry, "privacy_policy")) {
            complete.push_back(entry);
        }
    }
    return complete;
}

Json decodeRuleAnswer(const Json& data) {
    const Json* rule = singleOrFirst(data, "rule answer", "rule", "rules");
    if (!rule)
        throw backend::AppException("No rule found");
    return *rule;
}

} // namespace corvalin::api
