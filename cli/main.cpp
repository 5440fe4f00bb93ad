// kavrin: the command-line face of the Kavrin conversion library.
#include <CLI/CLI.hpp>

#include <kavrinw.h>

#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/text.h"

namespace {

constexpr const char *kExitStatus =
    "Exit status:\n"
    "  0  everything was converted (or the question was answered)\n"
    "  1  some files failed or were read only in part, or a folder could not be read; each one is\n"
    "     named on standard error with the reason\n"
    "  2  the command line was wrong\n"
    "  3  the run could not start (a missing or damaged cabinet, an output that would overwrite a\n"
    "     source, a CIM file or another output, a directory that cannot be made, a full disk before\n"
    "     the first file); nothing was written\n"
    "  An interrupted run (Ctrl-C, SIGTERM) removes the file it was writing and ends by the signal.\n\n"
    "Run 'kavrin COMMAND --help' for the options of a command, 'man kavrin' for the whole story.";

// "kavrin convert --help" when the error belongs to a command.
std::string helpHint(const CLI::App &app) {
    // Without an argument this lists only the commands seen on the command line. It is empty when
    // the error came before any of them, and the hint then points to the general help.
    const auto commands = app.get_subcommands();
    return " (see 'kavrin " + (commands.empty() ? std::string() : commands.front()->get_name() + " ") + "--help')";
}

// "kavrin: " and the text; a text of several lines keeps its line breaks.
void errorLine(const std::string &text) {
    std::string out = "kavrin: ";
    size_t start = 0;
    // Each line goes through terminalSafe on its own, with the line breaks added back outside it.
    // "a\nb" comes out as "kavrin: a" and "b", so the prefix appears once.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += kavrin::cli::terminalSafe(text.substr(start, end - start)) + "\n";
    out += kavrin::cli::terminalSafe(text.substr(start)) + "\n";
    std::fputs(out.c_str(), stderr);
}

}  // namespace

int main(int argc, char **argv) {
    using namespace kavrin::cli;
    CLI::App app(
        "kavrin converts the message files of the CompuServe Information Manager (CIM) - e-mail, forum "
        "messages and threads, articles and news stories - into text, and reads its filing cabinet.",
        "kavrin");
    // Exactly one command per run; none, or two, is a parse error.
    app.require_subcommand(1, 1);
    app.footer(kExitStatus);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    int16_t major = 0, minor = 0;
    KAVRINVER(&major, &minor);
    app.set_version_flag("--version", "kavrin " KAVRIN_VERSION " (conversion library " + std::to_string(major) + "." +
                                          std::to_string(minor) + ")");

    Action action;
    addConvertCommand(app, action);
    addExportCommand(app, action);
    addQueryCommands(app, action);
    addSearchCommands(app, action);

    const auto known = [&app](const std::string &name) {
        // The empty filter selects every registered command, parsed or not, so this works before
        // parse() but only after the commands were added above.
        for (const CLI::App *command : app.get_subcommands({}))
            if (command->get_name() == name) return true;
        return false;
    };
    // Caught before the parser sees it, to give a plain message for a mistyped command. A first
    // argument that starts with a dash is left to the parser, since it may be --help or --version.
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
        // The version flag arrives here as a "parse error" with code 0, and exit() prints its
        // text. Real errors all end with kExitUsage instead of the parser's own various codes.
        if (e.get_exit_code() == 0) return app.exit(e);
        errorLine(e.what() + helpHint(app));
        return kExitUsage;
    }

    try {
        // Runs only after the whole command line was accepted, outside the parser's try block, so
        // its exceptions get their own exit codes.
        return action ? action() : kExitUsage;
    } catch (const CannotStart &e) {
        errorLine(e.message);
        return kExitCannotStart;
    } catch (const UsageError &e) {
        errorLine(e.message);
        // A command may still find its options wrong while it runs. This handler must precede the
        // one for std::exception, from which ParseError derives, or such an error would end as
        // kExitCannotStart.
        return kExitUsage;
    } catch (const CLI::ParseError &e) {
        errorLine(e.what() + helpHint(app));
        return kExitUsage;
    } catch (const std::exception &e) {
        errorLine(e.what());
        return kExitCannotStart;
    }
}
