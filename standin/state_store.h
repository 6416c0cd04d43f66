#pragma once

#include "service_types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// The service's state as one JSON document: accounts with everything that hangs off them,
// sessions (by token hash, never the token), notices and id counters. Optionally kept in a
// file so that a demo keeps its accounts across runs. Not thread-safe: the service locks.
class StateStore {
public:
    explicit StateStore(std::optional<std::string> file);

    // Reads the file when one is named and exists; a broken file is reported and replaced.
    void load();
    // Writes the file atomically (owner-only) when one is named.
    void save() const;

    Json& users() { return doc_["users"]; }
    Json& sessions() { return doc_["sessions"]; }
    Json& notices() { return doc_["notices"]; }
    // Verification codes waiting to be used, by purpose and recipient (hashed).
    Json& pendingCodes() { return doc_["pending_codes"]; }
    // Read access for routes that run side by side under the shared lock: these never add a
    // member (the document always holds them, see emptyDocument and load).
    const Json& users() const { return doc_.at("users"); }
    const Json& sessions() const { return doc_.at("sessions"); }
    const Json& notices() const { return doc_.at("notices"); }
    std::string roomId() const;
    void setRoomId(const std::string& roomId) { doc_["room_id"] = roomId; }

    std::int64_t nextId(const std::string& kind);

    Json* userById(std::int64_t id);
    const Json* userById(std::int64_t id) const;
    Json* userByEmail(const std::string& email);
    Json* userByUsername(const std::string& username);
    // The account a control switch names: by e-mail, then by user name.
    Json* userByAccount(const std::string& account);
    Json* userByReferralCode(const std::string& code);
    // Drops the account, its sessions and its place as referrer.
    void removeUser(std::int64_t id);

private:
    static Json emptyDocument();

    std::optional<std::string> file_;
    Json doc_;
};

} // namespace standin
