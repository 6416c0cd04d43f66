#include "probe_nodes.h"

#include "json_access.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

namespace standin {

namespace {
void sendReply(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

const char* modeText(ProbeNodes::Mode mode) {
    switch (mode) {
    case ProbeNodes::Mode::up:
        return "up";
    case ProbeNodes::Mode::refuse:
        return "refuse";
    case ProbeNodes::Mode::stall:
        return "stall";
    case ProbeNodes::Mode::badTls:
        return "bad_tls";
    case ProbeNodes::Mode::slow:
        return "slow";
    }
    return "up";
}
} // namespace

ProbeNodes::Mode probeNodeModeFromText(const std::string& text) {
    for (auto mode : {ProbeNodes::Mode::up, ProbeNodes::Mode::refuse, ProbeNodes::Mode::stall,
                      ProbeNodes::Mode::badTls, ProbeNodes::Mode::slow})
        if (text == modeText(mode))
            return mode;
    throw ServiceFailure(400, "Unknown node mode: " + text);
}

ProbeNodes::ProbeNodes(const TlsMaterial& tls, int count)
    : context_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free), nodes_(count) {
    if (!context_ || SSL_CTX_use_certificate(context_.get(), tls.serverCert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_.get(), tls.serverKey.get()) != 1)
        throw std::runtime_error("the node listeners cannot use the stand-in's certificate");
}

ProbeNodes::~ProbeNodes() {
    stop();
}

bool ProbeNodes::openListener(Node& node) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(node.port));
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    node.port = ntohs(address.sin_port);
    node.listener = listener;
    return true;
}

bool ProbeNodes::start() {
    {
        std::lock_guard lock(mutex_);
        for (auto& node : nodes_)
            if (!openListener(node))
                return false;
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        wakeRead_ = pipeEnds[0];
        wakeWrite_ = pipeEnds[1];
    }
    running_ = true;
    acceptor_ = std::thread([this] { serve(); });
    return true;
}

void ProbeNodes::stop() {
    if (!running_.exchange(false))
        return;
    wake();
    acceptor_.join();
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    for (auto& node : nodes_)
        if (node.listener >= 0)
            ::close(std::exchange(node.listener, -1));
    for (int connection : std::exchange(held_, {}))
        ::close(connection);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::vector<int> ProbeNodes::ports() const {
    std::lock_guard lock(mutex_);
    std::vector<int> ports;
    for (const auto& node : nodes_)
        ports.push_back(node.port);
    return ports;
}

void ProbeNodes::wake() {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
}

void ProbeNodes::setMode(std::optional<int> index, Mode mode, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (index && *index != static_cast<int>(i))
                continue;
            Node& node = nodes_[i];
            if (mode == Mode::refuse && node.listener >= 0) {
                // Shut down first: the acceptor's poll keeps a closed socket listening until
                // it returns, and a connect in that window would be taken and then reset.
                ::shutdown(node.listener, SHUT_RDWR);
                ::close(std::exchange(node.listener, -1)); // a closed port refuses
            } else if (mode != Mode::refuse && node.listener < 0 && !openListener(node))
                std::cerr << "[standin] node " << i << " cannot listen again on port " << node.port
                          << std::endl;
            node.mode = mode;
            node.delay = delay;
        }
        for (int connection : std::exchange(held_, {}))
            ::close(connection);
    }
    wake(); // the acceptor polls the new set of listeners
}

Json ProbeNodes::state() const {
    std::lock_guard lock(mutex_);
    Json nodes = Json::array();
    for (const auto& node : nodes_)
        nodes.push_back(Json{
            {"port", node.port}, {"mode", modeText(node.mode)}, {"delay_ms", node.delay.count()}});
    return Json{{"nodes", std::move(nodes)}};
}

void ProbeNodes::serve() {
    while (running_) {
        std::vector<pollfd> polled{{wakeRead_, POLLIN, 0}};
        std::vector<std::size_t> indexOf{0};
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < nodes_.size(); ++i)
                if (nodes_[i].listener >= 0) {
                    polled.push_back({nodes_[i].listener, POLLIN, 0});
                    indexOf.push_back(i);
                }
        }
        if (::poll(polled.data(), polled.size(), 1000) <= 0)
            continue;
        if (polled[0].revents) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            continue; // the set of listeners may have changed
        }
        for (std::size_t p = 1; p < polled.size(); ++p) {
            if (!(polled[p].revents & POLLIN))
                continue;
            std::lock_guard lock(mutex_);
            Node& node = nodes_[indexOf[p]];
            if (node.listener != polled[p].fd)
                continue;
            const int connection = ::accept4(node.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            if (node.mode == Mode::stall) {
                held_.push_back(connection);
                continue;
            }
            const Mode mode = node.mode;
            const auto delay = node.delay;
            workers_.emplace_back(
                [this, connection, mode, delay] { answer(connection, mode, delay); });
        }
    }
}

void ProbeNodes::answer(int connection, Mode mode, std::chrono::milliseconds delay) {
    // A client may close as soon as its handshake is done, before the session tickets that
    // follow are written; the write then fails with EPIPE instead of raising SIGPIPE in a
    // process (a test, a benchmark) that keeps the default action.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    timeval limit{5, 0}; // a peer that stops half-way does not hold a worker
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (mode == Mode::badTls) {
        static const char kNotTls[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] auto written =
            ::send(connection, kNotTls, sizeof kNotTls - 1, MSG_NOSIGNAL);
        ::close(connection);
        return;
    }
    if (mode == Mode::slow)
        std::this_thread::sleep_for(delay);
    if (SSL* ssl = SSL_new(context_.get())) {
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) {
            char byte;
            SSL_read(ssl, &byte, 1); // until the client closes (or the time limit)
        }
        SSL_free(ssl);
    }
    ::close(connection);
}

void ProbeNodes::registerControl(httplib::Server& server) {
    server.Post("/control/nodes", [this](const httplib::Request& request,
                                         httplib::Response& response) {
        try {
            const Json body = parseRequestJson(request.body);
            if (!body.is_object())
                throw ServiceFailure(400, "The body must be a JSON object");
            std::optional<int> node;
            if (auto found = body.find("node"); found != body.end() && found->is_number_integer()) {
                node = found->get<int>();
                if (*node < 0 || *node >= static_cast<int>(nodes_.size()))
                    throw ServiceFailure(400, "No such node");
            } else if (found != body.end() && *found != "*") {
                throw ServiceFailure(400, "\"node\" is an index or \"*\"");
            }
            setMode(node, probeNodeModeFromText(textMember(body, "mode", "up")),
                    std::chrono::milliseconds(intMember(body, "delay_ms", 2000)));
            sendReply(response, success(state()));
        } catch (const ServiceFailure& failure) {
            sendReply(response, envelope(failure.status(), failure.code(), failure.what()));
        }
    });
    server.Get("/control/nodes", [this](const httplib::Request&, httplib::Response& response) {
        sendReply(response, success(state()));
    });
    server.Delete("/control/nodes", [this](const httplib::Request&, httplib::Response& response) {
        setMode(std::nullopt, Mode::up);
        sendReply(response, success(state()));
    });
}

} // namespace standin
