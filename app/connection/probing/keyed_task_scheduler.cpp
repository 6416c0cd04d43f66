#include "connection/probing/keyed_task_scheduler.h"

namespace corvalin::connection {

ProbeScheduler& probeScheduler() {
    static ProbeScheduler scheduler(platform::systemTimers(), kProbeSlots, kProbeTaskTimeout);
    return scheduler;
}

} // namespace corvalin::connection
