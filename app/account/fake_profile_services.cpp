/*
 * Answers the profile page from plain fields instead of a server. Each operation first records its
 * name in `calls`, then throws or answers as its fields say, so failed calls are recorded too.
 * Nothing here waits, so an operation has finished by the time its task is returned.
 */
#include "account/fake_profile_services.h"

#include <stdexcept>

namespace corvalin::account {

// Emits no `changed`, so fill the object before a page reads it. The user name is not touched:
// unless set elsewhere, hasUsername() stays false.
void FakeProfileServices::fillDemoMember() {
    authenticated = true;
    guest = false;
    name = "Avery Lin";
    emailValue = "avery@example.com";
    key = "5f2b9c1e-8d4a-4f6b-9e3c-7a1d2b3c4d5e";
    membershipValue = Json{{"status", "active"}, {"expired_at", "2027-03-09T10:11:12Z"}};
    registered = "2025-03-09T10:11:12Z";
    devices = 3;
}

// Name, e-mail, key and device count keep their values. The signal comes last so that listeners
// already read the signed-out state.
void FakeProfileServices::signOut() {
    authenticated = false;
    guest = false;
    membershipValue.reset();
    emit changed();
}

QCoro::Task<> FakeProfileServices::verifyAuthentication() {
    calls.push_back("verifyAuthentication");
    if (verifyThrows)
        throw std::runtime_error("verification failed");
    // Not reached when verifyThrows is set, so a test cannot combine the failure with this hook.
    if (onVerify)
        onVerify();
    co_return;
}

QCoro::Task<> FakeProfileServices::refreshMembership() {
    calls.push_back("refreshMembership");
    co_return;
}

QCoro::Task<> FakeProfileServices::loadDevices() {
    calls.push_back("loadDevices");
    co_return;
}

QCoro::Task<> FakeProfileServices::loadReferralCode() {
    calls.push_back("loadReferralCode");
    co_return;
}

QCoro::Task<> FakeProfileServices::loadReferralStats() {
    calls.push_back("loadReferralStats");
    co_return;
}

QCoro::Task<> FakeProfileServices::refreshTunnelConfig() {
    calls.push_back("refreshTunnelConfig");
    co_return;
}

QCoro::Task<Json> FakeProfileServices::loadSupportTickets() {
    calls.push_back("loadSupportTickets");
    if (supportTicketsThrow)
        throw std::runtime_error("tickets unavailable");
    co_return Json(supportTickets);
}

QCoro::Task<Json> FakeProfileServices::loadLegalDocuments() {
    calls.push_back("loadLegalDocuments");
    if (legalDocumentsThrow)
        throw std::runtime_error("legal documents unavailable");
    co_return Json(legalDocuments);
}

QCoro::Task<LogoutAnswer> FakeProfileServices::logout(bool localOnly) {
    calls.push_back(localOnly ? "logout(localOnly)" : "logout");
    // Only a scripted code of 0 signs out; any other leaves the account as it was. `localOnly`
    // changes just the recorded name.
    if (logoutAnswer.code == 0)
        signOut();
    co_return LogoutAnswer(logoutAnswer);
}

QCoro::Task<bool> FakeProfileServices::openUrl(std::string url) {
    calls.push_back("openUrl");
    if (openUrlThrows)
        throw std::runtime_error("the opener refused");
    // Recorded even when openUrlAnswer is false, but not when the call throws.
    openedUrls.push_back(url);
    co_return openUrlAnswer;
}

} // namespace corvalin::account
