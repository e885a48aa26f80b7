#pragma once

#include "CliApp.h"

namespace qzcli
{
// render and analyse, on one file or many: each file is one job with its own
// processor, the jobs run on worker threads (--jobs), and the rows, reports
// and pictures come out in the order of the inputs whatever the order the
// jobs finish in. The processors are made, set up and destroyed on this
// (the message) thread, as a host does, and only process on the workers.
int runFiles (const Options& options, const Console& console);
} // namespace qzcli
