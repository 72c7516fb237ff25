// The tool's command line: command_line.cpp registers every command with its
// options and help, parses the arguments and runs the command they pick.
#pragma once

namespace ecgcli {

// The exit code of the command the arguments pick, or of the mistake in them.
int runCommandLine(int argc, char** argv);

// The text after a command's options in its --help: examples and exit codes.
const char* exitCodeHelp();

}  // namespace ecgcli
