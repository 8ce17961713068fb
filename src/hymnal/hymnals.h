#pragma once
// The seven hymnals: their titles, data files, prefixes and the declaration
// each data file is created and opened with.

#include <array>
#include <cstddef>
#include <string_view>

#include "files/declaration.h"

namespace cantidex::hymnal {

inline constexpr std::size_t hymnalCount = 7;

struct Hymnal {
    int number;                  // 1 to 7, the order of the main menu
    std::string_view title;      // main menu item and browse heading
    std::string_view dataFile;   // "HYMNS1.DAT"
    std::string_view prefix;     // "HYM", "HM2" ... "HM7"
    std::string_view browseName; // the title browse procedure
    std::string_view formName;   // the update form procedure
    std::string_view shortName;  // in the start-up messages
};

inline constexpr std::array<Hymnal, hymnalCount> hymnals{{
    {1, "1982 Episcopal Hymnal", "HYMNS1.DAT", "HYM", "SHO_TITLE", "UPD_HYMNS13", "HYMNS1"},
    {2, "Hymns For The Family Of God", "HYMNS2.DAT", "HM2", "SHO_TITLE21", "UPD_HYMNS21", "HYMNS2"},
    {3, "Lutheran Book Of Worship", "HYMNS3.DAT", "HM3", "SHO_TITLE31", "UPD_HYMNS31", "HYMNS3"},
    {4, "Presbyterian Hymnbook", "HYMNS4.DAT", "HM4", "SHO_TITLE42", "UPD_HYMNS41", "HYMNS4"},
    {5, "United Methodist Book Of Hymns", "HYMNS5.DAT", "HM5", "SHO_TITLE52", "UPD_HYMNS51", "HYMNS5"},
    {6, "United Methodist Hymnal", "HYMNS6.DAT", "HM6", "SHO_TITLE62", "UPD_HYMNS61", "HYMNS6"},
    {7, "Your Own Cantidex", "HYMNS7.DAT", "HM7", "SHO_TITLE7", "UPD_HYMNS7", "HYMNS7"},
}};

// The declaration of hymnal n (1 to 7): thirteen string fields and the key
// BY_TITLE, attributes 00A0h (may be created, reuses deleted slots).
const files::FileDeclaration& hymnalDeclaration(int number);

}  // namespace cantidex::hymnal
