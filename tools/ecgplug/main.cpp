// ecgplug: inspect, decode, plot, edit and encode 12-lead ECG record files.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"

namespace {

// One line per mistake, naming the command whose --help explains it.
std::string oneLineFailure(const CLI::App* app, const CLI::Error& error) {
    std::string command = "ecgplug";
    for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
    return "ecgplug: " + std::string(error.what()) + " (see '" + command + " --help')\n";
}

int run(int argc, char** argv) {
    CLI::App app("Inspect, decode, plot, edit and encode 12-lead ECG record files.", "ecgplug");
    app.require_subcommand(1);
    app.failure_message(oneLineFailure);
    app.footer(std::string("Examples:\n"
                           "  ecgplug info examples/sample.rec\n"
                           "  ecgplug plot examples/sample.rec -o sample.png\n"
                           "  ecgplug decode examples/sample.rec -o - | head\n"
                           "  ecgplug check records/\n\n"
                           "Run 'ecgplug COMMAND --help' for a command's options.\n\n") +
               ecgcli::exitCodeHelp());

    int exitCode = ecgcli::kExitOk;
    ecgcli::addInfoCommand(app, exitCode);
    ecgcli::addDecodeCommand(app, exitCode);
    ecgcli::addPlotCommand(app, exitCode);
    ecgcli::addSetCommand(app, exitCode);
    ecgcli::addTextCommand(app, exitCode);
    ecgcli::addEncodeCommand(app, exitCode);
    ecgcli::addCheckCommand(app, exitCode);

    // CLI11 would call a stray word a missing subcommand.
    const auto known = [&app](const std::string& name) {
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return true;
        }
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        ecgcli::reportError(std::string("unknown command '") + argv[1] + "' (see 'ecgplug --help')");
        return ecgcli::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return ecgcli::kExitUsage;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        ecgcli::reportError(std::string("internal error: ") + error.what());
    } catch (...) {
        ecgcli::reportError("internal error");
    }
    return ecgcli::kExitInternal;
}
