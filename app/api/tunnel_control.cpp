#include "api/tunnel_control.h"

namespace corvalin::api {

QCoro::Task<> StandInTunnelControl::toggleService() {
    if (status_ == "STARTED") {
        ++stopRequests_;
        status_ = "STOPPED";
    }
    co_return;
}

} // namespace corvalin::api
