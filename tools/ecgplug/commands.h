// The tool's commands. Each adds its subcommand to the application; when the
// command line picks it, it runs and leaves its outcome in `exitCode`.
#pragma once

namespace CLI {
class App;
}

namespace ecgcli {

void addInfoCommand(CLI::App& app, int& exitCode);
void addDecodeCommand(CLI::App& app, int& exitCode);
void addPlotCommand(CLI::App& app, int& exitCode);
void addSetCommand(CLI::App& app, int& exitCode);
void addTextCommand(CLI::App& app, int& exitCode);
void addEncodeCommand(CLI::App& app, int& exitCode);
void addCheckCommand(CLI::App& app, int& exitCode);

// The text after a command's options in its --help: examples and exit codes.
const char* exitCodeHelp();

}  // namespace ecgcli
