// Small tables of kept results (captions' widths and pixels, chart curves,
// parsed format patterns): an entry is looked up by a match, and a new one
// takes a free place or that of the least recently used entry. Each entry
// has a `uint64_t used` stamp from the table's clock. The table is reserved
// to its capacity before its first entry, so entries never move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The entry that matches, stamped as used now; null when none does.
template <class Entry, class Match>
Entry* FindKept(std::vector<Entry>& table, uint64_t& clock, Match&& match) {
  for (Entry& e : table)
    if (match(e)) {
      e.used = ++clock;
      return &e;
    }
  return nullptr;
}

// A place for a new entry, stamped as used now: a free one while the table
// has room, else the least recently used entry's, which the caller fills.
template <class Entry>
Entry& ClaimKept(std::vector<Entry>& table, std::size_t capacity, uint64_t& clock) {
  if (table.capacity() < capacity) table.reserve(capacity);
  Entry* e = nullptr;
  if (table.size() < capacity) {
    e = &table.emplace_back();
  } else {
    e = &table.front();
    for (Entry& o : table)
      if (o.used < e->used) e = &o;
  }
  e->used = ++clock;
  return *e;
}

}  // namespace platform
