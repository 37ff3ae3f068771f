// The default bench with its 1-gigabit functions changed for one test: the
// I350 (bus 7, NICs 15-18) and the I210 (bus 8, NIC 19) take model keys of
// their own, as an operator would write them into machine.json.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/bench.h"

namespace e2e {

inline const std::string kDefaultI350 = "0000:07:00.0";
inline const std::string kDefaultI210 = "0000:08:00.0";

// Every function of `model` in the bench's machine.json gets `keys`; the NVM
// files stay as they are (the caller makes what is missing).
inline void SetModelKeys(const testsupport::TestBench &bench, const std::string &model, const nlohmann::json &keys) {
  const std::filesystem::path file = bench.bench() / "machine.json";
  nlohmann::json machine;
  {
    std::ifstream in(file);
    in >> machine;
  }
  for (nlohmann::json &function : machine["functions"])
    if (function.value("model", "") == model)
      for (auto &[key, value] : keys.items()) function[key] = value;
  std::ofstream(file) << machine.dump(2) << "\n";
}

}  // namespace e2e
