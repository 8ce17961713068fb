#pragma once
// Every live record of an open data file in record order, read in large
// transfers as the journal's whole entries leave the file (the same bytes
// GET gives, unscrambled where the file scrambles them), for a reader that
// goes through the whole file: it neither moves the file's position nor
// touches its record buffer, and writes nothing.

#include <cstdint>
#include <functional>
#include <span>

#include "files/data_file.h"

namespace cantidex::files {

// A live record: its number and its data (the declared record length).
using LiveRecordVisit = std::function<void(std::uint32_t record, std::span<const std::uint8_t> data)>;

// Visits the live records of the slots the file holds in full, however
// many the header counts.
void visitLiveRecords(const FileControlBlock& file, const LiveRecordVisit& visit);

}  // namespace cantidex::files
