// The conversion options of `convert` and `export`: the main dialog's output
// controls as command-line options, and the run options the desktop
// application makes of them (through the same mapping).
#pragma once

#include <cstdint>
#include <string>

#include "kavrin/library.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kavrin::cli {

// The controls, with the desktop application's defaults.
struct OutputControls {
    std::string format = "text";      // text, formfeed, database, tapcis
    std::string header = "standard";  // standard, minimum, maximum, none
    bool noText = false;
    bool map = false;
    std::string charset = "ansi";     // ansi, oem, utf8
    int wrap = 80;
    bool noWrap = false;
    int margin = 0;
    int tabs = 8;
    bool noTabs = false;
    bool stripEmpty = false;
    bool append = false;              // only where the command has -o

    // Set while the options are registered: which ones the user gave.
    CLI::Option *headerOption = nullptr;
    CLI::Option *mapOption = nullptr;
    CLI::Option *wrapOption = nullptr;
    CLI::Option *marginOption = nullptr;
    CLI::Option *tabsOption = nullptr;
    CLI::Option *stripOption = nullptr;
};

// Registers the options on a subcommand; withAppend adds --append.
void addOutputOptions(CLI::App &command, OutputControls &controls, bool withAppend);

// --jobs, --quiet and --dry-run of the commands that run conversions.
void addRunControls(CLI::App &command, unsigned &jobs, bool &quiet, bool &dryRun);

// The default of --jobs: the number of processor cores.
unsigned defaultJobs();

// Throws CLI::ValidationError for an option the chosen format cannot honour
// (the database export has no header, text options, wrap or tabs; TapCIS has
// no header kind or map).
void checkOutputOptions(const OutputControls &controls);

// The run options, exactly as the main dialog would pass them.
Options runOptions(const OutputControls &controls, bool singleOutput);

// The extension the format's files carry when none is given.
std::string defaultExtension(const OutputControls &controls);

}  // namespace kavrin::cli
