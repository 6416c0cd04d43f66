#pragma once

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace corvalin::connection {

// The node selector's pre-connect reordering as the preparation of a start calls it: it gives
// the encoded configuration with the members of the test groups in a better order, or its
// input unchanged whenever it does not reorder or fails. It never fails to its caller.
using ReorderForConnect = std::function<QCoro::Task<std::string>(
    std::string encodedConfig, std::optional<std::string> chosenTag)>;

// The node selector installs its reordering when it is attached (and an empty function when
// it goes); until then every configuration passes through unchanged.
void setConnectReordering(ReorderForConnect reorder);
const ReorderForConnect& connectReordering();

} // namespace corvalin::connection
