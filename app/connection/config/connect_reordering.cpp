#include "connection/config/connect_reordering.h"

#include <utility>

namespace corvalin::connection {

namespace {
ReorderForConnect& installed() {
    static ReorderForConnect reorder;
    return reorder;
}
} // namespace

void setConnectReordering(ReorderForConnect reorder) {
    installed() = std::move(reorder);
}

const ReorderForConnect& connectReordering() {
    return installed();
}

} // namespace corvalin::connection
