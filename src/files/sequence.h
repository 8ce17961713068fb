#pragma once
// Reading a data file in order: SET chooses the order (file order by record
// number, or key order along the leaves of a key) and a starting point;
// NEXT, PREVIOUS and SKIP walk it. GET by key value or ordinal, POINTER of a
// key and RECORDS answer without moving the sequence.

#include <cstdint>

#include "files/key_search.h"

namespace cantidex::files {

// File order from the first record (SET(file, 0) is the same), from record
// n, or from the record whose value of the start key is built from the
// record buffer.
std::uint16_t SET(FileControlBlock& file);
std::uint16_t SET(FileControlBlock& file, std::uint32_t start);
std::uint16_t SET(FileControlBlock& file, KeyRef startKey);

// Key order from the first entry (SET(key, 0) is the same), from the first
// entry at or after the start key's value in the record buffer, or from the
// n-th entry.
std::uint16_t SET(KeyRef key);
std::uint16_t SET(KeyRef key, KeyRef startKey);
std::uint16_t SET(KeyRef key, std::uint32_t start);

// Read the next or previous record of the sequence: 0, or 33 at either end.
std::uint16_t NEXT(FileControlBlock& file);
std::uint16_t PREVIOUS(FileControlBlock& file);

// Moves the position count records forward (backward when negative)
// without reading any; returns 0.
std::uint16_t SKIP(FileControlBlock& file, std::int32_t count = 0);

// The first record whose key value equals the value built from the record
// buffer, or the record of the key's n-th entry: 0, or 35.
std::uint16_t GET(FileControlBlock& file, KeyRef key);
std::uint16_t GET(KeyRef key, std::uint32_t n);

// The ordinal of the current record in the key's order, 0 when it has none.
std::uint32_t POINTER(KeyRef key);

// The number of entries of the key.
std::uint32_t RECORDS(KeyRef key);

}  // namespace cantidex::files
