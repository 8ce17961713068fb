#pragma once
// The procedures of the program. They take no arguments and return nothing;
// they share the hymnals' record buffers and the two globals below.

#include <array>
#include <cstdint>

#include "screen/run_time_windows.h"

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

// The opening screen, from which the main menu is entered and through which
// the program ends, and the About screen (F4 there).
void OPENING();
void SHOWHELP4();

// The main menu: one of the seven hymnals, or QUIT.
void MAINMENU();

// The help screens: of the title browse, of the update form, and the
// abbreviations of the books of the Bible.
void SHOWHELP1();
void SHOWHELP2();
void SHOWHELP3();

// The title browse of each hymnal: one implementation, driven by the
// hymnal table, under the seven names.
void titleBrowse(int hymnal);
void SHO_TITLE();
void SHO_TITLE21();
void SHO_TITLE31();
void SHO_TITLE42();
void SHO_TITLE52();
void SHO_TITLE62();
void SHO_TITLE7();

// The update form of each hymnal, the same way.
void updateForm(int hymnal);
void UPD_HYMNS13();
void UPD_HYMNS21();
void UPD_HYMNS31();
void UPD_HYMNS41();
void UPD_HYMNS51();
void UPD_HYMNS61();
void UPD_HYMNS7();

// The browses and the forms in the order of the hymnal table.
using Procedure = void (*)();
inline constexpr std::array<Procedure, 7> titleBrowses{SHO_TITLE, SHO_TITLE21, SHO_TITLE31, SHO_TITLE42,
                                                        SHO_TITLE52, SHO_TITLE62, SHO_TITLE7};
inline constexpr std::array<Procedure, 7> updateForms{UPD_HYMNS13, UPD_HYMNS21, UPD_HYMNS31, UPD_HYMNS41,
                                                       UPD_HYMNS51, UPD_HYMNS61, UPD_HYMNS7};

// Every decision of a procedure first acts on a pending Ctrl-Break, so that
// Ctrl-Break is answered between two steps, never inside one.
inline bool decide(bool condition) {
    screen::checkBreak();
    return condition;
}

}  // namespace cantidex::app
