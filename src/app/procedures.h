#pragma once
// The procedures of the program. They take no arguments and return nothing;
// they share the hymnals' record buffers and the two globals below.

#include <array>
#include <cstdint>

namespace cantidex::app {

// What the update form is asked to do and whether it did it: 1 add,
// 2 change, 3 delete; 0 once it has written the file (or nothing asked).
extern std::int16_t RequestCode;
// The line the update form shows under its heading, 30 characters.
extern std::array<char, 30> RequestMessage;

// The first procedure: the screen in light grey on black, the hymnal files
// opened, then the opening screen.
void mainProcedure();

// Opens the seven hymnal files: a missing data file is created, a missing
// key file rebuilt; any other failure stops the program in the stop window.
void G_OPENFILES();

// Puts the globals back as at start.
void resetProcedureState();

}  // namespace cantidex::app
