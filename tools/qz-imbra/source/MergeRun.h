#pragma once

#include "CliApp.h"

namespace qzcli
{
// merge REPORT.json...: the shards' reports of one catalogue made into the
// report, CSVs, table and exit code of one run over all its files. The
// shards must be of one run (version, settings, episode rule, gates) over
// one list (fingerprint, N); a mismatch is a wrong command line (exit 2).
// Missing shares are named and exit 1, after what the others hold is
// written, so it can be looked at.
int runMerge (const Options& options, const Console& console);
} // namespace qzcli
