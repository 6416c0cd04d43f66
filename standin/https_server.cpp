#include "https_server.h"

#include <arpa/inet.h>
#include <corvalin/outside_text.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxDiscardBytes = 1024 * 1024;

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

const char* reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return status >= 500 ? "Internal Server Error" : "Status";
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Reads from the TLS stream into `buffer`; false when the peer went away or timed out.
bool readMore(SSL* ssl, std::string& buffer) {
    char chunk[8192];
    const int read = SSL_read(ssl, chunk, sizeof chunk);
    if (read <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(read));
    return true;
}

void discardIncoming(SSL* ssl, int socket, std::size_t bytes) {
    const timeval shortWait{2, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    char chunk[8192];
    while (bytes > 0) {
        const int read = SSL_read(ssl, chunk, static_cast<int>(std::min(bytes, sizeof chunk)));
        if (read <= 0)
            return;
        bytes -= static_cast<std::size_t>(read);
    }
}

bool writeAll(SSL* ssl, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const int written =
            SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent));
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool writeReply(SSL* ssl, const Reply& reply, bool keepAlive, bool headOnly) {
    std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly)
        out += reply.body;
    return writeAll(ssl, out);
}

struct ParsedHead {
    Call call;
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    bool keepAlive = true;
};

// The request line and headers; none when they are malformed.
std::optional<ParsedHead> parseHead(const std::string& head) {
    ParsedHead parsed;
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace)
        return std::nullopt;
    parsed.call.method = requestLine.substr(0, firstSpace);
    const std::string target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string version = requestLine.substr(lastSpace + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return std::nullopt;
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    parsed.call.target = target.substr(0, target.find('?'));
    parsed.keepAlive = version == "HTTP/1.1";
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if (line.empty())
            break;
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return std::nullopt;
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        const auto [it, added] = parsed.call.headers.try_emplace(name, value);
        if (!added) {
            // Two lengths that disagree leave the body's end open to either reading: the
            // classic way to smuggle a second request past a proxy.
            if (name == "content-length" && it->second != value)
                return std::nullopt;
            it->second = value;
        }
    }
    const auto& headers = parsed.call.headers;
    if (const auto it = headers.find("content-length"); it != headers.end()) {
        if (it->second.empty() || it->second.size() > 18 ||
            !std::all_of(it->second.begin(), it->second.end(),
                         [](unsigned char c) { return std::isdigit(c); })) {
            return std::nullopt;
        }
        parsed.contentLength = std::stoull(it->second);
    }
    if (const auto it = headers.find("transfer-encoding"); it != headers.end())
        parsed.chunked = lower(it->second) != "identity";
    if (const auto it = headers.find("connection"); it != headers.end()) {
        const std::string value = lower(it->second);
        if (value == "close")
            parsed.keepAlive = false;
        if (value == "keep-alive")
            parsed.keepAlive = true;
    }
    return parsed;
}

} // namespace

HttpsServer::HttpsServer(const TlsMaterial& tls, Handler handler, std::size_t maxBodyBytes,
                         ServerLimits limits)
    : context_(SSL_CTX_new(TLS_server_method())), handler_(std::move(handler)),
      maxBodyBytes_(maxBodyBytes), limits_(limits) {
    if (!context_ || SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(context_.get(), tls.serverCert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_.get(), tls.serverKey.get()) != 1) {
        throw std::runtime_error("TLS set-up of the API listener failed");
    }
}

HttpsServer::~HttpsServer() {
    stop();
}

int HttpsServer::bind(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return -1;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return -1;
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 256) != 0) {
        close(listener_);
        listener_ = -1;
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void HttpsServer::start() {
    // A peer that hangs up while we write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void HttpsServer::stop() {
    if (stopping_.exchange(true))
        return;
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
    std::unique_lock lock(mutex_);
    for (const auto& entry : connections_)
        shutdown(entry.first, SHUT_RDWR);
    idle_.wait(lock, [this] { return connections_.empty(); });
}

void HttpsServer::acceptLoop() {
    while (!stopping_) {
        cutOverdue();
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int socket =
            accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        auto connection = std::make_shared<Connection>();
        connection->address = text;
        connection->setDeadline(Clock::now() + limits_.requestDeadline);
        {
            std::lock_guard lock(mutex_);
            std::size_t& fromAddress = perAddress_[connection->address];
            if (connections_.size() >= limits_.maxConnections ||
                fromAddress >= limits_.perAddress || stopping_) {
                if (fromAddress == 0)
                    perAddress_.erase(connection->address);
                close(socket);
                continue;
            }
            ++fromAddress;
            connections_.emplace(socket, connection);
        }
        std::thread([this, socket, connection] { serve(socket, connection); }).detach();
    }
}

void HttpsServer::cutOverdue() {
    const Clock::rep now = Clock::now().time_since_epoch().count();
    std::lock_guard lock(mutex_);
    for (const auto& [socket, connection] : connections_) {
        // Shutting the socket down wakes the blocked read; the connection's thread then ends.
        if (connection->deadline.load(std::memory_order_relaxed) < now)
            shutdown(socket, SHUT_RDWR);
    }
}

void HttpsServer::serve(int socket, std::shared_ptr<Connection> connection) {
    const auto toTimeval = [](std::chrono::milliseconds span) {
        return timeval{static_cast<time_t>(span.count() / 1000),
                       static_cast<suseconds_t>(span.count() % 1000 * 1000)};
    };
    const timeval idle = toTimeval(limits_.idle);
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
    const int yes = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const auto noDeadline = [&] { connection->setDeadline(Clock::time_point::max()); };
    const auto deadlineFromNow = [&] {
        connection->setDeadline(Clock::now() + limits_.requestDeadline);
    };

    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context_.get()));
    if (ssl && SSL_set_fd(ssl.get(), socket) == 1 && SSL_accept(ssl.get()) == 1) {
        noDeadline();
        std::string buffer;
        bool open = true;
        while (open && !stopping_) {
            // The wait for a request is bounded by the idle time; once it begins, the whole
            // request must arrive within the deadline.
            if (!buffer.empty())
                deadlineFromNow();
            std::size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos &&
                   buffer.size() <= kMaxHeaderBytes) {
                const bool waiting = buffer.empty();
                if (!readMore(ssl.get(), buffer)) {
                    open = false;
                    break;
                }
                if (waiting)
                    deadlineFromNow();
            }
            if (!open)
                break;
            if (headEnd == std::string::npos || headEnd + 4 > kMaxHeaderBytes) {
                writeReply(ssl.get(), envelope(431, 431, "Request headers too large"), false,
                           false);
                break;
            }
            auto parsed = parseHead(buffer.substr(0, headEnd + 2));
            buffer.erase(0, headEnd + 4);
            if (!parsed) {
                writeReply(ssl.get(), envelope(400, 400, "Malformed request"), false, false);
                break;
            }
            if (parsed->chunked) {
                writeReply(ssl.get(), envelope(411, 411, "Content-Length required"), false, false);
                break;
            }
            // Without Content-Length a request has no body.
            const std::size_t length = parsed->contentLength.value_or(0);
            if (length > maxBodyBytes_) {
                writeReply(ssl.get(), envelope(413, 413, "Request body too large"), false, false);
                // Read what the client is still sending (within reason) before closing, so the
                // close does not reset the connection before the client has read the answer.
                discardIncoming(ssl.get(), socket,
                                std::min<std::size_t>(length, kMaxDiscardBytes) -
                                    std::min(buffer.size(), length));
                break;
            }
            while (buffer.size() < length && (open = readMore(ssl.get(), buffer))) {
            }
            if (!open)
                break;
            noDeadline();
            parsed->call.body = buffer.substr(0, length);
            buffer.erase(0, length);
            parsed->call.remote = connection->address;
            const bool headOnly = parsed->call.method == "HEAD";
            if (headOnly)
                parsed->call.method = "GET";
            Reply reply;
            try {
                reply = handler_(parsed->call);
            } catch (const std::exception& error) {
                std::cerr << "[standin] Request failed: "
                          << corvalin::outside::escapeControlCharacters(error.what()) << std::endl;
                reply = envelope(500, 500, "Internal server error");
            }
            if (reply.delay.count() > 0)
                std::this_thread::sleep_for(reply.delay);
            if (reply.dropConnection)
                break;
            open = writeReply(ssl.get(), reply, parsed->keepAlive, headOnly) && parsed->keepAlive;
        }
        SSL_shutdown(ssl.get());
    }
    ssl.reset();
    {
        // Forgotten before it is closed, so a new connection reusing the number is never lost.
        std::lock_guard lock(mutex_);
        connections_.erase(socket);
        if (const auto it = perAddress_.find(connection->address);
            it != perAddress_.end() && --it->second == 0) {
            perAddress_.erase(it);
        }
        idle_.notify_all();
    }
    close(socket);
}

} // namespace standin
