// The subcommands of `kavrin`.  Each registers its options on the
// application and, once the command line has been parsed, leaves the work to
// do in `action`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace kavrin::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotStart = 3;

// Thrown by a command when its run cannot start; main reports the message
// and exits with kExitCannotStart.
struct CannotStart {
    std::string message;
};

// Thrown when the command line names the wrong thing in a way only the run
// can see; main reports the message and exits with kExitUsage.
struct UsageError {
    std::string message;
};

using Action = std::function<int()>;

void addConvertCommand(CLI::App &app, Action &action);
void addExportCommand(CLI::App &app, Action &action);
void addQueryCommands(CLI::App &app, Action &action);
void addSearchCommands(CLI::App &app, Action &action);

// Shared by the commands that read a cabinet: the absolute cabinet
// directory, and the one-line reason a folder-list code stops the run.
std::string cabinetDirectory(const std::string &given);
std::string folderListFailure(uint16_t code, const std::string &cabinetDir);

}  // namespace kavrin::cli
