// The command line: every command's options, help texts and checks. The only
// file that includes CLI11, whose header is slow to compile; the commands
// themselves take plain option structs.
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "command_check.h"
#include "command_decode.h"
#include "command_encode.h"
#include "command_info.h"
#include "command_plot.h"
#include "command_set.h"
#include "command_text.h"
#include "commands.h"
#include "console.h"
#include "exit_codes.h"

namespace ecgcli {

namespace {

// One line per mistake, naming the command whose --help explains it.
std::string oneLineFailure(const CLI::App* app, const CLI::Error& error) {
    std::string command = "ecgplug";
    for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
    return "ecgplug: " + std::string(error.what()) + " (see '" + command + " --help')\n";
}

void addInfoCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "Show what a record holds: layout, validity, checksum, fields");
    command->add_option("FILE", options->files, "Record files")->required();
    command->add_flag("--json", options->json,
                      "One JSON object per file and line: every item the record's catalogue answers, by code");
    command->add_flag("--pretty", options->pretty, "Indent the JSON");
    command->add_flag("--no-samples", options->noSamples, "Leave the decoded samples out of the JSON");
    command->footer(std::string("Examples:\n"
                                "  ecgplug info examples/sample.rec\n"
                                "  ecgplug info --json examples/sample.rec | jq '.items[\"3470\"].value'\n"
                                "  ecgplug info --json --no-samples examples/*.rec\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runInfo(*options); });
}

void addDecodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* command = app.add_subcommand("decode", "Write the twelve decoded leads to CSV");
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output, "CSV file to write, or - for standard output")->required();
    command->add_flag("--raw", options->raw, "Raw decoded units instead of microvolts");
    command->add_flag("--reference", options->reference,
                      "The twelve 600-sample reference beats instead of the 10 s leads");
    command->footer(std::string("Columns: time_s, then I, II, III, aVR, aVL, aVF, V1 to V6; 500 rows per second.\n"
                                "Microvolts are decoded units times the scale of the lead area\n"
                                "(see 'ecgplug info --json': microvolts_per_unit).\n\n"
                                "Examples:\n"
                                "  ecgplug decode examples/sample.rec -o sample.csv\n"
                                "  ecgplug decode examples/sample.rec --reference -o beats.csv\n"
                                "  ecgplug decode examples/sample.rec --raw -o - | head -3\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

void addPlotCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PlotOptions>();
    CLI::App* command = app.add_subcommand("plot", "Draw the 12-lead printout to PNG, SVG or PDF");
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output, "Picture to write: its extension picks PNG, SVG or PDF")
        ->required();
    command->add_option("--dpi", options->dpi, "Resolution of a PNG, dots per inch")
        ->capture_default_str()
        ->check(CLI::Range(50.0, 600.0));
    command->footer(std::string("An A4 landscape page of ECG paper (1 mm and 5 mm grid) at 25 mm/s and\n"
                                "10 mm/mV: leads I, II, III, aVR, aVL, aVF, V1 to V6 in three rows of four\n"
                                "2.5 s columns, a 10 s lead II rhythm strip, a 1 mV calibration pulse per\n"
                                "row and a header with the record's date and texts.\n\n"
                                "Examples:\n"
                                "  ecgplug plot examples/sample.rec -o sample.png\n"
                                "  ecgplug plot examples/sample.rec -o sample.pdf\n"
                                "  ecgplug plot examples/sample.rec -o sample.png --dpi 300\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runPlot(*options); });
}

void addSetCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SetOptions>();
    CLI::App* command = app.add_subcommand("set", "Write one field of a record, then update its checksum");
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    command->add_option("ITEM", options->item, "Item code or name (see 'ecgplug info --json')")->required();
    command->add_option("VALUE", options->value, "New value, in the item's form")->required();
    command->add_flag("--no-backup", options->noBackup, "Do not keep the old file as FILE.bak");
    command->footer(std::string("Values by form: texts as they are; dates as YYYY-MM-DD or YYYY-MM-DDTHH:MM\n"
                                "(years 1981 to 2027); numbers in decimal; byte lists as 1,2,3; item 3003 as\n"
                                "two numbers 120,80. The file is replaced atomically, the old one kept as\n"
                                "FILE.bak.\n\n"
                                "Examples:\n"
                                "  ecgplug set sample.rec name 'Doe^Jane'\n"
                                "  ecgplug set sample.rec 3009 2011-05-04T09:30\n"
                                "  ecgplug set sample.rec 3003 120,80 --no-backup\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runSet(*options); });
}

void addTextCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<TextOptions>();
    CLI::App* command = app.add_subcommand("text", "Rewrite the record's variable text field");
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    command->add_option("TEXT", options->text, "New text, up to 255 characters")->required();
    command->add_flag("--no-backup", options->noBackup, "Do not keep the old file as FILE.bak");
    command->footer(std::string("The field is widened to 255 bytes (padded with spaces), which grows the\n"
                                "record; the library updates the lengths and the checksum. The file is\n"
                                "replaced atomically, the old one kept as FILE.bak.\n\n"
                                "Examples:\n"
                                "  ecgplug text sample.rec 'Sinus rhythm, normal ECG'\n"
                                "  ecgplug text sample.rec '' --no-backup\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runText(*options); });
}

void addEncodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* command = app.add_subcommand("encode", "Make a record from a 12-lead microvolt CSV");
    command->add_option("CSV", options->input, "Input: a header naming the leads, then 5000 rows at 500 Hz")
        ->required();
    command->add_option("-o,--output", options->output, "Record file to write")->required();
    command->add_option("--layout", options->layout, "Record layout")
        ->capture_default_str()
        ->transform(CLI::IsMember({"compact", "extended"}, CLI::ignore_case));
    command->add_option("--quality", options->quality,
                        "Size against fidelity, 1 (smallest) to 100 (closest); default 50")
        ->check(CLI::Range(1, 100));
    command->add_option("--set", options->sets, "A field to write after encoding, as ITEM=VALUE (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->footer(std::string("The CSV holds integer or decimal microvolts; columns are found by name (I, II,\n"
                                "V1 to V6 are stored; III, aVR, aVL and aVF are derived by the decoder and\n"
                                "ignored). --set takes the values 'ecgplug set' takes.\n\n"
                                "Examples:\n"
                                "  ecgplug encode ecg.csv -o ecg.rec\n"
                                "  ecgplug encode ecg.csv -o ecg.rec --layout extended --set name='Doe^Jane' \\\n"
                                "      --set date=2011-05-04T09:30\n"
                                "  ecgplug encode ecg.csv -o small.rec --quality 20\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runEncode(*options); });
}

void addCheckCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Check that files are valid records whose waveforms decode");
    command->add_option("PATH", options->paths, "Record files, or directories to search for *.rec")->required();
    command->add_option("-j,--jobs", options->jobs, "Files decoded at once (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
    command->add_flag("--all-files", options->everyFile, "In directories, check every file, not only *.rec");
    command->add_flag("--checksum", options->checksum, "Also require the stored checksum to match");
    command->add_flag("-v,--verbose", options->verbose, "Also print a line for every good file");
    command->add_flag("-q,--quiet", options->quiet, "No summary line");
    command->add_flag("!--no-progress", options->progress, "No progress bar, even on a terminal");
    command->footer(std::string("Prints one line per bad file on standard output, 'PATH: reason', in the\n"
                                "order of the files; a summary on standard error. Exits 0 only when every\n"
                                "file is a valid record whose waveforms decode.\n\n"
                                "Examples:\n"
                                "  ecgplug check examples/*.rec\n"
                                "  ecgplug check archive/ --jobs 8 --checksum\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runCheck(*options); });
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app("Inspect, decode, plot, edit and encode 12-lead ECG record files.", "ecgplug");
    app.require_subcommand(1);
    app.failure_message(oneLineFailure);
    app.footer(std::string("Examples:\n"
                           "  ecgplug info examples/sample.rec\n"
                           "  ecgplug plot examples/sample.rec -o sample.png\n"
                           "  ecgplug decode examples/sample.rec -o - | head\n"
                           "  ecgplug check records/\n\n"
                           "Run 'ecgplug COMMAND --help' for a command's options.\n\n") +
               exitCodeHelp());

    int exitCode = kExitOk;
    addInfoCommand(app, exitCode);
    addDecodeCommand(app, exitCode);
    addPlotCommand(app, exitCode);
    addSetCommand(app, exitCode);
    addTextCommand(app, exitCode);
    addEncodeCommand(app, exitCode);
    addCheckCommand(app, exitCode);

    // CLI11 would call a stray word a missing subcommand.
    const auto known = [&app](const std::string& name) {
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return true;
        }
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        reportError(std::string("unknown command '") + argv[1] + "' (see 'ecgplug --help')");
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace ecgcli
