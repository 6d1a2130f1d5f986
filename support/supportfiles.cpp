/*
 * Pairs family names with writers in a static table, so the returned span outlives the call.
 */
#include "support/supportfiles.h"

namespace support {

std::span<const Family> SupportFamilies() {
  static const Family families[] = {
      {"calkits", &WriteDefaultCalKits},
      {"uncertainty", &WriteSimulatorUncertainty},
  };
  return families;
}

}  // namespace support
