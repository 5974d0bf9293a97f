// Helpers shared by the tests: a scratch folder, file bytes, and a RunHost
// double that records what the stages asked of the window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "table/run_state.h"

namespace crg::testing {

// Path of a file in the source tree, e.g. SourcePath("examples/campus.grl"):
// below CRG_SOURCE_DIR where it is set, else below the tree the tests were built from.
std::filesystem::path SourcePath(const std::string& relative);

// Who must be able to enter a scratch folder.
enum class ScratchReach {
  ThisUser,
  // Also "nobody", whom tests that run as root drop to so that file
  // permissions hold: the build folder's scratch area where every folder above
  // it lets others pass, otherwise (a clone in a folder of mode 0700, such as
  // root's home) a folder in the system's temporary folder.
  Anyone,
};

// A fresh, empty folder that is removed with everything in it at scope end.
class ScratchDir {
 public:
  explicit ScratchDir(ScratchReach reach = ScratchReach::ThisUser);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // Names of the entries in the folder, in UTF-8 on every system, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

// The report's header line, as the report format fixes it, with each separator.
inline const std::string kCommaHeader =
    "Name,Manufacturer,Vendor,Model/Feature,Configuration Quantity,Total Quantity\r\n";
inline const std::string kTabHeader =
    "Name  Manufacturer  Vendor  Model/Feature  Configuration Quantity  Total Quantity\r\n";

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A RunHost that records the status lines, counts event passes, and runs an
// optional callback in each event pass (to press Stop, change the report path...).
class RecordingHost : public RunHost {
 public:
  bool Running() const override { return running_; }
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void HandlePendingEvents() override {
    ++eventPasses;
    if (onEvents) onEvents(eventPasses);
  }

  void ReadingProject(std::uint64_t bytesRead, std::uint64_t totalBytes) override {
    readings.emplace_back(bytesRead, totalBytes);
    if (onReading) onReading(readings.size());
  }

  bool Interrupted(RunStage stage) const override {
    ++interruptChecks[static_cast<int>(stage)];
    return interrupt && interrupt(stage, interruptChecks[static_cast<int>(stage)]);
  }

  std::vector<std::string> statuses;
  int eventPasses = 0;
  // Answers the stop checks after the harvest, given the stage and how many
  // checks it has made (1 for the first); none: never interrupted.
  std::function<bool(RunStage, int)> interrupt;
  // The number of those checks, by stage (Consolidating, Writing, Reading).
  mutable int interruptChecks[3] = {0, 0, 0};
  // Called with the number of the event pass (1 for the first).
  std::function<void(int)> onEvents;
  // What ReadingProject was told (bytes read, file size), and a callback
  // called with the number of the report (1 for the first).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> readings;
  std::function<void(std::size_t)> onReading;

 private:
  bool running_ = false;
};

}  // namespace crg::testing
