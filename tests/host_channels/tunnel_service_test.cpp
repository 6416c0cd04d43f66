// The tunnel service's channel, both ends apart: the service (on a thread, with the fake
// tunnel library) against raw windows that break its rules, and the window's side against a
// raw service that breaks them. The handshake (who connects, with which token), the size
// limits and checks of every message, the order of a request's events and reply, and the end
// of the tunnel when the window's side goes.
#include "fake_tunnel_library.h"
#include "heard_from_service.h"
#include "scoped_environment.h"
#include "test_helpers.h"

#include "host_test_hooks.h"
#include "platform/unix_fd.h"
#include "service/service_listener.h"
#include "service/service_messages.h"
#include "service/service_rendezvous.h"
#include "service/service_wire.h"
#include "service/tunnel_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace corvalin::host::service;
using corvalin::host::platform::UniqueFd;
using engine::Map;
using engine::Value;
using testing::ElementsAre;
using testing_support::TempDir;
using testing_support::waitFor;
using namespace std::chrono_literals;

namespace {

Deadline in(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

UniqueFd connectTo(const std::string& folder) {
    const std::string path = folder + "/" + std::string(kSocketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return socket;
}

// Writes raw bytes: a frame header announcing `length`, then `body`.
void writeRaw(int fd, std::uint32_t length, const std::string& body = {}) {
    const unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    ASSERT_EQ(::send(fd, header, 4, MSG_NOSIGNAL), 4);
    if (!body.empty())
        ASSERT_EQ(::send(fd, body.data(), body.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(body.size()));
}

// --- The service against raw windows ---------------------------------------------------------

// One service on a thread over a fresh rendezvous, as the window's starter would run it.
class ServiceOnAThread {
public:
    ServiceOnAThread() {
        std::string failure;
        rendezvous_.emplace(*ServiceRendezvous::open(failure));
        ServiceOptions options;
        options.library = &fake_tunnel::library();
        options.startingUid = ::geteuid();
        options.hasRights = [] { return true; };
        options.connectWait = 10s;
        options.startMessageWait = 2s;
        thread_ = std::thread([this, channel = rendezvous_->takeServiceEnd(), options]() mutable {
            exitCode = runTunnelService(std::move(channel), options);
        });
        rendezvous_->sendStartMessage({dataFolder.path(), "/tmp"});
        listening =
            rendezvous_->waitUntilListening({}, in(10s)) == ServiceRendezvous::Wait::Listening;
    }
    ~ServiceOnAThread() {
        rendezvous_.reset(); // the start channel ends: a service still waiting gives up
        thread_.join();
    }

    ServiceRendezvous& rendezvous() { return *rendezvous_; }
    const std::string& token() const { return rendezvous_->token(); }

    // A raw window that connects and says hello with `token`; the welcome when admitted.
    UniqueFd connectWith(const std::string& token, std::optional<Map>* welcome = nullptr) {
        UniqueFd socket = connectTo(rendezvous_->folder());
        EXPECT_TRUE(socket.valid());
        EXPECT_TRUE(writeFrame(socket.get(), encodeHello(token), kMaxHelloBytes));
        ReceivedFrame answer = readFrame(socket.get(), kMaxServiceMessageBytes, in(5s));
        if (welcome)
            *welcome = answer.message;
        return socket;
    }
    bool ended() const { return exitCode != -1; }

    TempDir dataFolder;
    std::atomic<int> exitCode = -1;
    bool listening = false;

private:
    std::optional<ServiceRendezvous> rendezvous_;
    std::thread thread_;
};

class ServiceSide : public testing::Test {
protected:
    void SetUp() override {
        corvalin::host::test_hooks::restartDebugLog();
        corvalin::host::test_hooks::forgetTunnelLibrarySetup();
        fake_tunnel::reset();
    }
    void TearDown() override { fake_tunnel::release(); }

    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
};

TEST_F(ServiceSide, AdmitsTheStartersUserWithTheTokenAndWelcomesIt) {
    ServiceOnAThread service;
    ASSERT_TRUE(service.listening);
    std::optional<Map> welcome;
    UniqueFd window = service.connectWith(service.token(), &welcome);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(parseWelcome(*welcome), std::optional<bool>(true));
    // Admitted, the socket's name is gone: nobody else can even try.
    struct stat info {};
    EXPECT_NE(::lstat((service.rendezvous().folder() + "/tunnel.sock").c_str(), &info), 0);
}

TEST_F(ServiceSide, TurnsAWrongTokenAwayAndStillAdmitsTheRightOne) {
    ServiceOnAThread service;
    ASSERT_TRUE(service.listening);
    std::string wrong = service.token();
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    std::optional<Map> refused;
    UniqueFd intruder = service.connectWith(wrong, &refused);
    EXPECT_FALSE(refused) << "a wrong token was welcomed";

    std::optional<Map> welcome;
    UniqueFd window = service.connectWith(service.token(), &welcome);
    EXPECT_TRUE(welcome && parseWelcome(*welcome));
}

TEST_F(ServiceSide, TurnsAPeerOfAnotherUserAway) {
    TempDir folder;
    ::chmod(folder.path().c_str(), 0700);
    std::string failure;
    std::optional<ServiceListener> listener =
        ServiceListener::open(folder.path(), ::geteuid(), failure);
    ASSERT_TRUE(listener) << failure;
    const std::string token(kTokenLength, 'a');
    std::thread peer([&] {
        UniqueFd socket = connectTo(folder.path());
        writeFrame(socket.get(), encodeHello(token), kMaxHelloBytes);
        char byte = 0;
        ::read(socket.get(), &byte, 1); // until the listener closes it
    });
    int neverEnds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, neverEnds), 0);
    UniqueFd quietStart(neverEnds[0]);
    UniqueFd quietWindow(neverEnds[1]);
    // The same token, but the service was started for another user.
    UniqueFd admitted = listener->acceptWindow(::geteuid() + 1, token, quietStart.get(), in(1s));
    EXPECT_FALSE(admitted.valid());
    listener.reset();
    peer.join();
}

TEST_F(ServiceSide, RefusesAFolderOthersMayEnter) {
    TempDir folder;
    ::chmod(folder.path().c_str(), 0755);
    std::string failure;
    EXPECT_FALSE(ServiceListener::open(folder.path(), ::geteuid(), failure));
    EXPECT_THAT(failure, testing::HasSubstr("not private"));
}

struct BadStartCase {
    const char* name;
    std::function<void(int)> send;
};
void PrintTo(const BadStartCase& c, std::ostream* out) {
    *out << c.name;
}

class BadStart : public ServiceSide, public testing::WithParamInterface<BadStartCase> {};

TEST_P(BadStart, IsRefusedWithoutListening) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd window(ends[0]);
    ServiceOptions options;
    options.library = &fake_tunnel::library();
    options.startingUid = ::geteuid();
    options.startMessageWait = 5s;
    std::atomic<int> exitCode = -1;
    std::thread service([&, channel = UniqueFd(ends[1])]() mutable {
        exitCode = runTunnelService(std::move(channel), options);
    });
    GetParam().send(window.get());
    service.join();
    EXPECT_EQ(exitCode, kServiceStartRefused);
    // It never said it listens: its end of the channel is simply closed.
    EXPECT_EQ(readFrame(window.get(), kMaxStartMessageBytes, in(1s)).error, FrameError::Closed);
}

std::string validToken() {
    return std::string(kTokenLength, '7');
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadStart,
    testing::Values(
        BadStartCase{"AboveTheLimit", [](int fd) { writeRaw(fd, kMaxStartMessageBytes + 1); }},
        BadStartCase{"NotTheCodec", [](int fd) { writeRaw(fd, 3, "\x7f\x01\x02"); }},
        BadStartCase{"NotAMap",
                     [](int fd) { writeFrame(fd, Value("start"), kMaxStartMessageBytes); }},
        BadStartCase{"ShortToken",
                     [](int fd) {
                         writeFrame(fd, encodeStartMessage({"/tmp/x", "abc", "", ""}),
                                    kMaxStartMessageBytes);
                     }},
        BadStartCase{"RelativeFolder",
                     [](int fd) {
                         writeFrame(fd, encodeStartMessage({"tmp/x", validToken(), "", ""}),
                                    kMaxStartMessageBytes);
                     }},
        BadStartCase{"ExtraKey",
                     [](int fd) {
                         Value message = encodeStartMessage({"/tmp/x", validToken(), "", ""});
                         std::get<Map>(message.storage()).emplace(Value("extra"), Value(1));
                         writeFrame(fd, message, kMaxStartMessageBytes);
                     }},
        BadStartCase{"ChannelClosed", [](int fd) { ::shutdown(fd, SHUT_WR); }}),
    [](const testing::TestParamInfo<BadStartCase>& info) { return std::string(info.param.name); });

// After the welcome: a window that sends what breaks the rules ends its service, and the
// tunnel it had started is stopped first.
struct BadRequestCase {
    const char* name;
    std::function<void(int)> send;
};
void PrintTo(const BadRequestCase& c, std::ostream* out) {
    *out << c.name;
}

class BadRequest : public ServiceSide, public testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequest, EndsTheServiceAndStopsTheTunnel) {
    ServiceOnAThread service;
    ASSERT_TRUE(service.listening);
    UniqueFd window = service.connectWith(service.token());
    ASSERT_TRUE(
        writeFrame(window.get(), encodeRequest({1, Method::Start, "{}"}), kMaxRequestBytes));
    ASSERT_TRUE(waitFor([] { return fake_tunnel::calls().size() >= 2; }));

    GetParam().send(window.get());

    ASSERT_TRUE(waitFor([&] { return service.ended(); }, 10s));
    EXPECT_EQ(service.exitCode, 0);
    EXPECT_THAT(fake_tunnel::calls(), ElementsAre("NewService", "ServiceStart", "ServiceClose"));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadRequest,
    testing::Values(
        BadRequestCase{"AboveTheLimit", [](int fd) { writeRaw(fd, kMaxRequestBytes + 1); }},
        BadRequestCase{"NotTheCodec", [](int fd) { writeRaw(fd, 2, "\xff\xff"); }},
        BadRequestCase{"UnknownMethod",
                       [](int fd) {
                           writeFrame(fd,
                                      Value(Map{{Value("id"), Value(std::int64_t(2))},
                                                {Value("method"), Value("shell")}}),
                                      kMaxRequestBytes);
                       }},
        BadRequestCase{"StartWithoutConfig",
                       [](int fd) {
                           writeFrame(fd,
                                      Value(Map{{Value("id"), Value(std::int64_t(2))},
                                                {Value("method"), Value("start")}}),
                                      kMaxRequestBytes);
                       }},
        BadRequestCase{"IdZero",
                       [](int fd) {
                           writeFrame(fd, encodeRequest({0, Method::Status, {}}), kMaxRequestBytes);
                       }},
        BadRequestCase{"WindowCloses", [](int fd) { ::shutdown(fd, SHUT_RDWR); }}),
    [](const testing::TestParamInfo<BadRequestCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(ServiceSide, AWindowThatDiesMidStartLeavesNoTunnelRunning) {
    fake_tunnel::reset({.holdNewService = true});
    ServiceOnAThread service;
    ASSERT_TRUE(service.listening);
    UniqueFd window = service.connectWith(service.token());
    ASSERT_TRUE(
        writeFrame(window.get(), encodeRequest({1, Method::Start, "{}"}), kMaxRequestBytes));
    ASSERT_TRUE(fake_tunnel::waitUntilHeld());

    window.reset(); // as a killed process's socket closes
    fake_tunnel::release();

    ASSERT_TRUE(waitFor([&] { return service.ended(); }, 10s));
    EXPECT_THAT(fake_tunnel::calls(), ElementsAre("NewService", "ServiceStart", "ServiceClose"));
}

// The order on the wire: a request's status events, then its reply.
std::vector<std::string> framesUntilReply(int fd) {
    std::vector<std::string> seen;
    for (;;) {
        ReceivedFrame frame = readFrame(fd, kMaxServiceMessageBytes, in(10s));
        if (!frame.message)
            return seen;
        const auto message = parseServiceMessage(*frame.message);
        if (!message)
            return seen;
        if (message->kind == ServiceMessage::Kind::Status)
            seen.push_back(message->text);
        if (message->kind == ServiceMessage::Kind::Reply) {
            seen.push_back(message->succeeded ? (*message->succeeded ? "reply true" : "reply false")
                                              : "reply " + message->text);
            return seen;
        }
    }
}

TEST_F(ServiceSide, AnswersEachRequestAfterTheEventsItCaused) {
    ServiceOnAThread service;
    ASSERT_TRUE(service.listening);
    UniqueFd window = service.connectWith(service.token());
    auto ask = [&](Request request) {
        EXPECT_TRUE(writeFrame(window.get(), encodeRequest(request), kMaxRequestBytes));
        return framesUntilReply(window.get());
    };
    EXPECT_THAT(ask({1, Method::Start, "{}"}), ElementsAre("STARTING", "STARTED", "reply true"));
    EXPECT_THAT(ask({2, Method::Status, {}}), ElementsAre("reply STARTED"));
    EXPECT_THAT(ask({3, Method::Stop, {}}), ElementsAre("STOPPING", "STOPPED", "reply true"));
    fake_tunnel::reset({.startError = "tun device busy"});
    EXPECT_THAT(ask({4, Method::Start, "{}"}), ElementsAre("STARTING", "STOPPED", "reply false"));
}

// --- The window's side against a raw service --------------------------------------------------

// Plays the service's part of the start by hand, then sends what the test gives.
class RawService {
public:
    explicit RawService(ServiceRendezvous& rendezvous) : serviceEnd_(rendezvous.takeServiceEnd()) {
        rendezvous.sendStartMessage({"", ""});
        const ReceivedFrame start = readFrame(serviceEnd_.get(), kMaxStartMessageBytes, in(5s));
        const auto message = start.message ? parseStartMessage(*start.message) : std::nullopt;
        EXPECT_TRUE(message);
        std::string failure;
        listener_.emplace(*ServiceListener::open(message->socketFolder, ::geteuid(), failure));
        token_ = message->token;
        writeFrame(serviceEnd_.get(), encodeListening(), kMaxStartMessageBytes);
        accepter_ = std::thread([this] {
            connection_ = listener_->acceptWindow(::geteuid(), token_, serviceEnd_.get(), in(10s));
        });
    }
    ~RawService() {
        if (accepter_.joinable())
            accepter_.join();
    }
    // The connection once the window is admitted (before the welcome).
    int connection() {
        if (accepter_.joinable())
            accepter_.join();
        return connection_.get();
    }

private:
    UniqueFd serviceEnd_;
    std::optional<ServiceListener> listener_;
    std::string token_;
    std::thread accepter_;
    UniqueFd connection_;
};

class WindowSide : public testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        rendezvous.emplace(*ServiceRendezvous::open(failure));
        raw.emplace(*rendezvous);
        ASSERT_EQ(rendezvous->waitUntilListening({}, in(5s)), ServiceRendezvous::Wait::Listening);
    }
    std::unique_ptr<ServiceConnection> connect(uid_t serviceUid = ::geteuid()) {
        std::string failure;
        return rendezvous->connect(serviceUid, heard.handlers(), failure);
    }

    std::optional<ServiceRendezvous> rendezvous;
    std::optional<RawService> raw;
    HeardFromService heard;
};

TEST_F(WindowSide, RefusesAListenerOfAnotherUser) {
    EXPECT_EQ(connect(::geteuid() + 1), nullptr);
    rendezvous.reset(); // the start channel ends: the raw service stops waiting
    EXPECT_LT(raw->connection(), 0) << "the window said hello to a stranger";
}

TEST_F(WindowSide, RefusesAMalformedWelcome) {
    std::thread welcomer(
        [&] { writeFrame(raw->connection(), encodeStatus("STARTED"), kMaxServiceMessageBytes); });
    EXPECT_EQ(connect(), nullptr);
    welcomer.join();
}

struct BadServiceCase {
    const char* name;
    std::function<void(int)> send;
};
void PrintTo(const BadServiceCase& c, std::ostream* out) {
    *out << c.name;
}

class BadService : public WindowSide, public testing::WithParamInterface<BadServiceCase> {};

// The tunnel was up; then the service breaks the rules in the middle of a stop: the stop
// gets no answer, the connection closes and the app hears the tunnel stopped.
TEST_P(BadService, ClosesTheConnectionAndReportsTheTunnelStopped) {
    std::thread service([&] {
        const int fd = raw->connection();
        writeFrame(fd, encodeWelcome(true), kMaxServiceMessageBytes);
        writeFrame(fd, encodeStatus("STARTED"), kMaxServiceMessageBytes);
        readFrame(fd, kMaxRequestBytes, in(5s)); // the stop
        GetParam().send(fd);
    });
    std::unique_ptr<ServiceConnection> connection = connect();
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(waitFor([&] { return !heard.statuses().empty(); }));

    EXPECT_EQ(connection->stop(), std::nullopt);
    EXPECT_FALSE(connection->alive());
    EXPECT_THAT(heard.statuses(), ElementsAre("STARTED", "STOPPED"));
    EXPECT_EQ(connection->start("{}"), std::nullopt) << "a closed connection still asked";
    service.join();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadService,
    testing::Values(
        BadServiceCase{"AboveTheLimit", [](int fd) { writeRaw(fd, kMaxServiceMessageBytes + 1); }},
        BadServiceCase{"NotTheCodec", [](int fd) { writeRaw(fd, 1, "\x42"); }},
        BadServiceCase{
            "UnknownStatus",
            [](int fd) { writeFrame(fd, encodeStatus("INVALID"), kMaxServiceMessageBytes); }},
        BadServiceCase{
            "ReplyNobodyAskedFor",
            [](int fd) { writeFrame(fd, encodeReply(99, true), kMaxServiceMessageBytes); }},
        BadServiceCase{"LogAboveItsLimit",
                       [](int fd) {
                           writeFrame(fd,
                                      Value(Map{{Value("kind"), Value("log")},
                                                {Value("text"),
                                                 Value(std::string(kMaxLogTextBytes + 1, 'x'))}}),
                                      kMaxServiceMessageBytes);
                       }},
        BadServiceCase{"ServiceDies", [](int fd) { ::shutdown(fd, SHUT_RDWR); }}),
    [](const testing::TestParamInfo<BadServiceCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(WindowSide, HandsStatusesAndLogTextsOnInOrderAndMatchesReplies) {
    std::thread service([&] {
        const int fd = raw->connection();
        writeFrame(fd, encodeWelcome(false), kMaxServiceMessageBytes);
        const ReceivedFrame start = readFrame(fd, kMaxRequestBytes, in(5s));
        const auto request = start.message ? parseRequest(*start.message) : std::nullopt;
        ASSERT_TRUE(request && request->method == Method::Start);
        EXPECT_EQ(request->configuration, R"({"a":1})");
        writeFrame(fd, encodeStatus("STARTING"), kMaxServiceMessageBytes);
        writeFrame(fd, encodeLog("INFO started"), kMaxServiceMessageBytes);
        writeFrame(fd, encodeStatus("STARTED"), kMaxServiceMessageBytes);
        writeFrame(fd, encodeReply(request->id, true), kMaxServiceMessageBytes);
    });
    std::unique_ptr<ServiceConnection> connection = connect();
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->hasRights());
    EXPECT_EQ(connection->start(R"({"a":1})"), std::optional<bool>(true));
    // The reply came after the events, and so was handed on after them.
    EXPECT_THAT(heard.statuses(), ElementsAre("STARTING", "STARTED"));
    EXPECT_THAT(heard.logs(), ElementsAre("INFO started"));
    service.join();
}

TEST_F(WindowSide, ASecondWelcomeOrAnAnswerOfTheWrongKindCountsAsNone) {
    std::thread service([&] {
        const int fd = raw->connection();
        writeFrame(fd, encodeWelcome(true), kMaxServiceMessageBytes);
        const ReceivedFrame stop = readFrame(fd, kMaxRequestBytes, in(5s));
        const auto request = stop.message ? parseRequest(*stop.message) : std::nullopt;
        ASSERT_TRUE(request);
        // A status text where a stop's result belongs.
        writeFrame(fd, encodeStatusReply(request->id, "STOPPED"), kMaxServiceMessageBytes);
    });
    std::unique_ptr<ServiceConnection> connection = connect();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->stop(), std::nullopt);
    service.join();
}

TEST_F(WindowSide, AConfigurationAboveTheLimitIsNeverSent) {
    std::unique_ptr<ServiceConnection> connection;
    std::thread service(
        [&] { writeFrame(raw->connection(), encodeWelcome(true), kMaxServiceMessageBytes); });
    connection = connect();
    service.join();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->start(std::string(kMaxConfigurationBytes + 1, ' ')), std::nullopt);
    // Nothing went out: the service side has nothing to read.
    EXPECT_EQ(readFrame(raw->connection(), kMaxRequestBytes, in(100ms)).error,
              FrameError::TimedOut);
}

} // namespace
