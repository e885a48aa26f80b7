#pragma once

#include "Journal.h"
#include "ProgressEstimate.h"
#include "RunOutput.h"
#include "RunPlan.h"

#include <vector>

namespace qzcli
{
// What the results of a run depend on, for its journal: a journal written
// with other values is refused by --resume.
JournalHeader journalHeader (const RunReport& run);

// Starts the journal of a batch afresh, or with `resume` continues it: each
// input it holds whose size and modification time are still those it was
// read with goes to `output` as done (marked in `done`, counted in
// `progress`). False with the exit `code` and `error`: a journal of other
// settings (2), one that cannot be read or written (1).
bool openJournal (JournalWriter& journal, const juce::File& file, const JournalHeader& header, bool resume,
                  const std::vector<Input>& inputs, RunOutput& output, std::vector<bool>& done, RunProgress& progress,
                  int& code, juce::String& error);

// kill -9 leaves the temporaries of the documents being written (AtomicFile
// names them ".NAME.qz-PID-N.part" beside NAME); the interrupt clean-up
// cannot run then, so a resumed run removes them.
void removeLeftTemporaries (const juce::File& target);
} // namespace qzcli
