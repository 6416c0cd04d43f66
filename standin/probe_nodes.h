#pragma once

#include "service_types.h"
#include "tls_material.h"

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace standin {

// The tunnel nodes of the configuration, listening on loopback so a client's node probes see
// real answers: each node accepts TCP and completes a TLS handshake with the stand-in's
// certificate (which names every node host), sends nothing else and closes. The control
// endpoint switches a node to `refuse` (the port is closed), `stall` (connections are accepted
// and never answered), `bad_tls` (a non-TLS answer, so the handshake fails) or `slow` (the
// handshake starts `delay_ms` late), and back to `up`. Thread-safe.
class ProbeNodes {
public:
    enum class Mode { up, refuse, stall, badTls, slow };

    ProbeNodes(const TlsMaterial& tls, int count);
    ~ProbeNodes();
    ProbeNodes(const ProbeNodes&) = delete;
    ProbeNodes& operator=(const ProbeNodes&) = delete;

    // Binds every node on a free loopback port and starts serving; false when one cannot bind.
    bool start();
    void stop();
    // The bound ports in node order (empty before `start`).
    std::vector<int> ports() const;

    // `node` is an index; none switches every node.
    void setMode(std::optional<int> node, Mode mode, std::chrono::milliseconds delay = {});
    Json state() const;
    // POST /control/nodes {"node": index or "*", "mode", "delay_ms"}; GET; DELETE (all up).
    void registerControl(httplib::Server& server);

private:
    struct Node {
        int port = 0;
        int listener = -1;
        Mode mode = Mode::up;
        std::chrono::milliseconds delay{0};
    };
    bool openListener(Node& node);
    void serve();
    void answer(int connection, Mode mode, std::chrono::milliseconds delay);
    void wake();

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
    mutable std::mutex mutex_;
    std::vector<Node> nodes_;
    std::vector<int> held_; // stalled connections, closed on a switch and at the end
    std::atomic<bool> running_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

ProbeNodes::Mode probeNodeModeFromText(const std::string& text); // throws ServiceFailure(400)

} // namespace standin
