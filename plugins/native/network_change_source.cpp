#include "network_change_source.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvalin::plugins {

RouteNetlinkSource::RouteNetlinkSource(QObject* parent) : NetworkChangeSource(parent) {
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0) {
        error_ = std::string("cannot open a route netlink socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                        RTMGRP_IPV6_ROUTE;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error_ = std::string("cannot listen for route changes: ") + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &RouteNetlinkSource::drain);
}

RouteNetlinkSource::~RouteNetlinkSource() {
    notifier_.reset();
    if (socket_ >= 0)
        ::close(socket_);
}

void RouteNetlinkSource::drain() {
    // The messages themselves do not matter: any of them means "look again".
    char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
        if (received > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: the kernel dropped messages because we fell behind; still a change.
        if (received < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        break;
    }
    if (any)
        emit changed();
}

} // namespace corvalin::plugins
