// The simulated farm's file (the farm.json the program finds in its data folder, the farms tests and
// benchmarks write) read with the program's one JSON reader, as every JSON input is; the farm is then built
// from the document (Sim.FarmBuilder.h, which also describes the file).
#pragma once

#include "sim/Sim.FarmBuilder.h"

#include <atomic>
#include <memory>
#include <string>

namespace FarmFile
{
// The farm the text describes; nullptr and a message in error when it is no JSON (a leading byte-order mark
// is dropped first) or does not describe a farm. A set stop flag ends the reading at its next step (while the
// text is read, before the first server and after each) with nullptr and platform::sim::FarmLoadStopped in error.
std::shared_ptr<platform::sim::SimFarm> ParseFarm(const std::string& json, std::string& error,
                                                  std::shared_ptr<platform::ITimeSource> time = nullptr,
                                                  const std::atomic<bool>* stop = nullptr);
// The same for a file, whose reading failure is told in error.
std::shared_ptr<platform::sim::SimFarm> LoadFarmFile(const std::string& path, std::string& error,
                                                     std::shared_ptr<platform::ITimeSource> time = nullptr,
                                                     const std::atomic<bool>* stop = nullptr);
} // namespace FarmFile
