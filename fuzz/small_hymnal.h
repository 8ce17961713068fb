#pragma once
// The small hymnal the journal target opens beside each journal it is given,
// and that its seed generator changes to make the seeds' journals: five
// hymns, the fourth deleted, made with a fixed clock, so that its bytes (and
// so the identity its journals name) are the same in every process.

#include <cstdint>
#include <string>
#include <vector>

#include "tool_support.h"

namespace cantidex::fuzz {

inline constexpr const char* hymnalDataFile = "HYMNS1.DAT";
inline constexpr const char* hymnalKeyFile = "HYMNS1.K01";
inline constexpr const char* hymnalJournal = "HYMNS1.JNL";

// Makes the hymnal as HYMNS1.DAT and HYMNS1.K01 in the current folder,
// closed. A finding when the engine refuses.
void makeSmallHymnal();

// The title field of the hymnal's record buffer.
void setTitle(tool::ToolHymnal& hymnal, const std::string& title);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace cantidex::fuzz
