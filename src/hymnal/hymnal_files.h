#pragma once
// The seven hymnal files of the run: each with its record buffer, the one
// HymnRecord the browse and the form share, and its control block. They
// live for the whole run.

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/data_file.h"

namespace cantidex::hymnal {

struct HymnalFile {
    HymnRecord record;
    files::FileControlBlock file;
};

// Hymnal n (1 to 7).
HymnalFile& hymnalFile(int number);

// Closed control blocks and blank records again; tests start clean with it.
void resetHymnalFiles();

}  // namespace cantidex::hymnal
