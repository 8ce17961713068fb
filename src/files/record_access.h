#pragma once
// Moving single records between a data file and its record buffer: GET by
// record number, ADD, PUT and DELETE, which keep the keys in step, and the
// file's position as EOF, BOF and POINTER report it.

#include <cstdint>
#include <span>
#include <vector>

#include "files/data_file.h"

namespace cantidex::files {

// Reads record n into currentPrefix and, unless it is deleted, the record
// buffer; then the current key value of every key.
void readRecord(FileControlBlock& file, std::uint32_t recordNumber);

// 0, or 35 when there is no live record n.
std::uint16_t GET(FileControlBlock& file, std::uint32_t recordNumber);

// Adds the record buffer as a new record: 0, or 40 when a key without
// duplicates holds its value already (nothing is written then).
std::uint16_t ADD(FileControlBlock& file);

// Rewrites the current record from the record buffer: 0, 33 without a
// current record, or 40.
std::uint16_t PUT(FileControlBlock& file);

// Deletes the current record: 0, or 33 without one.
std::uint16_t DELETE(FileControlBlock& file);

// Whether the position is at or past the end, or before the start. These
// cannot be spelled EOF and BOF: EOF is a macro of the C library.
bool EOF_(const FileControlBlock& file);
bool BOF_(const FileControlBlock& file);

// The current record's number, or 0 when none is loaded.
std::uint32_t POINTER(const FileControlBlock& file);

// After a key of the reading order changed, the at-end and at-start bits
// tell again whether the position rests on the key's last or first entry.
void correctEndBits(FileControlBlock& file, const KeyState& key);

// Opens the key files of the file that are closed, or one key file if it
// is closed; a failure ends the program with its code.
void openClosedKeys(FileControlBlock& file);
void openKeyOrStop(FileControlBlock& file, KeyState& key);

// The key value of the record buffer. The second form makes it in place,
// in the key length bytes of `value`, so that reading on in key order
// allocates nothing.
std::vector<std::uint8_t> keyValueOfBuffer(const FileControlBlock& file, const KeyState& key);
void makeKeyValueOfBuffer(const FileControlBlock& file, const KeyState& key, std::span<std::uint8_t> value);

}  // namespace cantidex::files
