#pragma once
// The accept loop: a procedure hands the current screen to the user, who
// walks its fields (entry fields, pause prompts, menus, lists) until one is
// completed forwards; the loop returns that field's number. Moves
// backwards are handled inside the loop.

#include <cstdint>

namespace cantidex::screen {

// Runs the accept loop on the current screen and returns the number of the
// field completed (0 when the screen has no fields). With no open screen
// the program stops with run-time error 58.
int accept();

// Makes a field current for the next accept: 0 counts as 1, a number
// beyond the last field is the last field, and 0x8000-0xFFFF count from
// the completed field. Clears the repeat-restarted flag.
void selectField(int field);

// The field the last accept of the current screen completed (0 with no screen).
int completedField();

// The item or row chosen in the last menu or list field (from 1), 0 when
// the field was left without a choice.
int menuChoice();

}  // namespace cantidex::screen
