#pragma once

namespace corvalin::host::platform {

// True when the process runs with administrator rights: effective uid 0, or the
// network-admin capability in its effective set. Computed once per process.
bool processHasAdministratorRights();

} // namespace corvalin::host::platform
