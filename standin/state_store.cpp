#include "state_store.h"

#include "json_access.h"

#include <corvalin/set_aside.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace standin {

StateStore::StateStore(std::optional<std::string> file)
    : file_(std::move(file)), doc_(emptyDocument()) {}

Json StateStore::emptyDocument() {
    Json doc = Json::object();
    doc["version"] = 1;
    doc["room_id"] = "";
    doc["next_ids"] = Json::object();
    doc["users"] = Json::object();
    doc["sessions"] = Json::object();
    doc["notices"] = Json::array();
    doc["pending_codes"] = Json::object();
    return doc;
}

void StateStore::load() {
    if (!file_)
        return;
    std::ifstream in(*file_);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    Json loaded = corvalin::outside::readJson<Json>(text.str());
    const Json fresh = emptyDocument();
    bool usable = loaded.is_object() && intMember(loaded, "version") == 1;
    for (const auto& [key, value] : fresh.items()) {
        // Numbers read back as unsigned where they were written as signed: compare kinds only.
        usable = usable && loaded.contains(key) &&
                 (value.is_number() ? loaded[key].is_number() : loaded[key].type() == value.type());
    }
    if (!usable) {
        // Kept aside, so that the first save does not overwrite what could not be read.
        const auto aside = corvalin::outside::setFileAside(*file_);
        std::cerr << "[standin] The state file " << *file_ << " is unreadable; "
                  << (aside ? "it was kept as " + *aside + "; " : std::string()) << "starting empty"
                  << std::endl;
        return;
    }
    doc_ = std::move(loaded);
}

void StateStore::save() const {
    if (!file_)
        return;
    const std::string temporary = *file_ + ".tmp";
    {
        const mode_t previous = umask(077);
        std::ofstream out(temporary, std::ios::trunc);
        umask(previous);
        if (!out) {
            std::cerr << "[standin] Cannot write the state file " << temporary << std::endl;
            return;
        }
        out << doc_.dump(1);
    }
    chmod(temporary.c_str(), 0600);
    if (std::rename(temporary.c_str(), file_->c_str()) != 0) {
        std::cerr << "[standin] Cannot replace the state file " << *file_ << std::endl;
    }
}

std::int64_t StateStore::nextId(const std::string& kind) {
    Json& counters = doc_["next_ids"];
    const std::int64_t id = intMember(counters, kind.c_str(), 1);
    counters[kind] = id + 1;
    return id;
}

Json* StateStore::userById(std::int64_t id) {
    Json& all = users();
    const auto it = all.find(std::to_string(id));
    return it == all.end() ? nullptr : &*it;
}

const Json* StateStore::userById(std::int64_t id) const {
    const Json& all = users();
    const auto it = all.find(std::to_string(id));
    return it == all.end() ? nullptr : &*it;
}

namespace {
Json* findUser(Json& users, const char* member, const std::string& value) {
    if (value.empty())
        return nullptr;
    for (auto& [key, user] : users.items()) {
        const auto it = user.find(member);
        if (it != user.end() && it->is_string() && *it == value)
            return &user;
    }
    return nullptr;
}
} // namespace

Json* StateStore::userByEmail(const std::string& email) {
    return findUser(users(), "email", email);
}

Json* StateStore::userByUsername(const std::string& username) {
    return findUser(users(), "username", username);
}

Json* StateStore::userByAccount(const std::string& account) {
    Json* user = userByEmail(account);
    return user != nullptr ? user : userByUsername(account);
}

Json* StateStore::userByReferralCode(const std::string& code) {
    return findUser(users(), "code", code);
}

void StateStore::removeUser(std::int64_t id) {
    users().erase(std::to_string(id));
    Json& all = sessions();
    for (auto it = all.begin(); it != all.end();) {
        it = intMember(*it, "user") == id ? all.erase(it) : std::next(it);
    }
    for (auto& [key, user] : users().items()) {
        if (intMember(user, "referrer_id") == id)
            user["referrer_id"] = nullptr;
    }
}

} // namespace standin

namespace standin {
std::string StateStore::roomId() const {
    return textMember(doc_, "room_id");
}
} // namespace standin
