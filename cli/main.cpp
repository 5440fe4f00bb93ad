// kavrin: the command-line face of the Kavrin conversion library.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "cli/commands.h"
#include "cli/text.h"

namespace {

constexpr const char *kExitStatus =
    "Exit status:\n"
    "  0  everything was converted (or the question was answered)\n"
    "  1  some files failed; each one is named on standard error with the reason\n"
    "  2  the command line was wrong\n"
    "  3  the run could not start (a missing or damaged cabinet, an output that would overwrite a\n"
    "     source or that two sources would share, a directory that cannot be made); nothing was written\n\n"
    "Run 'kavrin COMMAND --help' for the options of a command, 'man kavrin' for the whole story.";

// "kavrin convert --help" when the error belongs to a command.
std::string helpHint(const CLI::App &app) {
    const auto commands = app.get_subcommands();
    return " (see 'kavrin " + (commands.empty() ? std::string() : commands.front()->get_name() + " ") + "--help')";
}

void errorLine(const std::string &text) {
    const std::string line = "kavrin: " + kavrin::cli::terminalSafe(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

int main(int argc, char **argv) {
    using namespace kavrin::cli;
    CLI::App app(
        "kavrin converts the message files of the CompuServe Information Manager (CIM) - e-mail, forum "
        "messages and threads, articles and news stories - into text, and reads its filing cabinet.",
        "kavrin");
    app.require_subcommand(1, 1);
    app.footer(kExitStatus);
    app.set_help_all_flag("--help-all", "Show the help of every command");

    Action action;
    addConvertCommand(app, action);
    addExportCommand(app, action);
    addQueryCommands(app, action);

    const auto known = [&app](const std::string &name) {
        for (const CLI::App *command : app.get_subcommands({}))
            if (command->get_name() == name) return true;
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        errorLine(std::string("unknown command '") + argv[1] + "' (see 'kavrin --help')");
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        errorLine(e.what() + helpHint(app));
        return kExitUsage;
    }

    try {
        return action ? action() : kExitUsage;
    } catch (const CannotStart &e) {
        errorLine(e.message);
        return kExitCannotStart;
    } catch (const CLI::ParseError &e) {
        errorLine(e.what() + helpHint(app));
        return kExitUsage;
    } catch (const std::exception &e) {
        errorLine(e.what());
        return kExitCannotStart;
    }
}
