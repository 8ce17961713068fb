#pragma once
// The hymnal layer's run-time state as a whole: the seven hymnal files of
// the run, their control blocks released and their records blank, put back
// as at start in one call, so that every test can begin clean.

namespace cantidex::hymnal {

void resetHymnalState();

}  // namespace cantidex::hymnal
