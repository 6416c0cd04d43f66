#pragma once

// The staggered entrance of the list rows on the devices and orders pages: row i runs from
// start = min(i x 0.08, 0.9) to end = min(start + 0.3, 1.0) of the entrance, with the
// ease-out cubic curve (0.215, 0.61, 0.355, 1.0).

namespace corvalin::account {

// The row's value (0: hidden and 20 lower, 1: in place) at `progress` (0..1) of the run.
double staggeredRowValue(int index, double progress);

} // namespace corvalin::account
