#pragma once
// Table rows print as their name in test output.
#include <ostream>
#include <string>

template <class Row>
  requires requires(const Row& r) { std::string(r.name); }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}
