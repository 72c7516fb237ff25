// The command line: every command's options, help texts and checks. The only
// file that includes CLI11, whose header is slow to compile; the commands
// themselves take plain option structs.
#include <cmath>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "command_check.h"
#include "command_convert.h"
#include "command_decode.h"
#include "command_encode.h"
#include "command_info.h"
#include "command_plot.h"
#include "command_set.h"
#include "command_text.h"
#include "commands.h"
#include "console.h"
#include "exit_codes.h"
#include "host/text_encoding.h"
#include "host_names.h"

namespace ecgcli {

namespace {

// One line per mistake, naming the command whose --help explains it.
std::string oneLineFailure(const CLI::App& app, const CLI::Error& error) {
    std::string command = "ecgplug";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    return std::string(error.what()) + " (see '" + command + " --help')";
}

// CLI11's ranges compare, and every comparison with nan is false: without this
// check "--gain nan" passes Range(1, 40) and draws an empty page.
const CLI::Validator kFiniteNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return text + " is not a number";
        return {};
    },
    "NUMBER");

const CLI::Validator kPositiveNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return text + " is not a number";
        if (value <= 0) return text + " is not above 0";
        return {};
    },
    "NUMBER");

// A subcommand whose options fill one Options struct, handed to `run` once the
// line has parsed; `run`'s answer is the exit code.
template <class Options>
CLI::App* addCommand(CLI::App& app, int& exitCode, const char* name, const char* description,
                     int (*run)(const Options&), std::shared_ptr<Options>& options) {
    options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(name, description);
    command->callback([options, &exitCode, run] { exitCode = run(*options); });
    return command;
}

// The notes and examples under a command's --help, then what each exit code means.
void setFooter(CLI::App* command, const std::string& notes) { command->footer(notes + exitCodeHelp()); }

void addOutputForce(CLI::App* command, bool& force) {
    command->add_flag("--force", force, "Replace a read-only output file");
}

void addEditFlags(CLI::App* command, bool& noBackup, bool& force) {
    command->add_flag("--no-backup", noBackup, "Do not keep the old file as FILE.~N~");
    command->add_flag("--force", force, "Edit a read-only file, or a record whose stored checksum differs");
}

void addJobsOption(CLI::App* command, unsigned& jobs, const char* what) {
    command->add_option("-j,--jobs", jobs, std::string(what) + " at once (default: one per core)")
        ->check(CLI::Range(1u, 1024u));
}

void addQuietAndProgress(CLI::App* command, bool& quiet, bool& progress) {
    command->add_flag("-q,--quiet", quiet, "No summary line");
    command->add_flag("!--no-progress", progress, "No progress bar, even on a terminal");
}

void addInfoCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<InfoOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "info",
                   "Show what a record holds: layout, validity, checksum, fields", runInfo, options);
    command->add_option("FILE", options->files, "Record files, - for standard input, or directories to search for *.rec")
        ->required();
    command->add_flag("--all-files", options->everyFile, "In directories, every file, not only *.rec");
    command->add_flag("--json", options->json,
                      "One JSON object per file and line: every item the record's catalogue answers, by code");
    command->add_flag("--pretty", options->pretty, "Indent the JSON");
    command->add_flag("--no-samples", options->noSamples, "Leave the decoded samples out of the JSON");
    setFooter(command, "Examples:\n"
                       "  ecgplug info examples/sample.rec\n"
                       "  ecgplug info --json examples/sample.rec | jq '.items[\"3470\"].value'\n"
                       "  ecgplug info --json --no-samples examples/*.rec\n\n");
}

void addDecodeCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<DecodeOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "decode", "Write the twelve decoded leads to CSV", runDecode, options);
    command->add_option("FILE", options->files, "Record files (- for standard input)")->required();
    command->add_option("-o,--output", options->output,
                        "CSV file to write, - for standard output, or a folder (DIR/) for one CSV per file")
        ->required();
    command->add_flag("--raw", options->raw, "Raw decoded units instead of microvolts");
    command->add_flag("--reference", options->reference,
                      "The twelve 600-sample reference beats instead of the 10 s leads");
    command->add_option("--leads", options->leads, "Only these columns, in this order: a list such as II,V1,aVR");
    command->add_option("--from", options->from, "First second to write (samples at or after it)");
    command->add_option("--to", options->to, "Second to stop at (samples before it)");
    addOutputForce(command, options->force);
    setFooter(command, "Columns: time_s, then I, II, III, aVR, aVL, aVF, V1 to V6; 500 rows per second.\n"
                       "The second line states each column's units (s, then uV, or adu with --raw).\n"
                       "Microvolts are decoded units times the scale of the lead area\n"
                       "(see 'ecgplug info --json': microvolts_per_unit). An output is never one\n"
                       "of the inputs.\n\n"
                       "Examples:\n"
                       "  ecgplug decode examples/sample.rec -o sample.csv\n"
                       "  ecgplug decode examples/sample.rec --reference -o beats.csv\n"
                       "  ecgplug decode examples/sample.rec --leads II,V5 --from 2 --to 4 -o -\n"
                       "  ecgplug decode examples/*.rec -o csv/\n\n");
}

void addPlotCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<PlotOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "plot", "Draw the 12-lead printout to PNG, SVG or PDF", runPlot, options);
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output,
                        "Picture to write: its extension picks PNG, SVG or PDF; - for standard output")
        ->required();
    command->add_option("--format", options->format, "PNG, SVG or PDF, whatever the output's name")
        ->transform(CLI::IsMember({"png", "svg", "pdf"}, CLI::ignore_case));
    command->add_option("--gain", options->gain, "Millimetres per millivolt")
        ->capture_default_str()
        ->check(kFiniteNumber & CLI::Range(1.0, 40.0));
    command->add_option("--speed", options->speed, "Millimetres per second")
        ->capture_default_str()
        ->check(kFiniteNumber & CLI::Range(5.0, 100.0));
    command->add_option("--layout", options->layout, "Rows x columns of leads; 3x4 adds a lead II strip")
        ->capture_default_str()
        ->check(CLI::IsMember({"3x4", "6x2", "12x1"}));
    command->add_option("--leads", options->leads, "Only these leads, in this order, column by column: II,V1,V5");
    command->add_option("--from", options->from, "First second drawn");
    command->add_option("--to", options->to, "Second to stop at");
    command->add_flag("--beats", options->beats, "Mark the beats of the record's beat table under the traces");
    addOutputForce(command, options->force);
    command->add_option("--dpi", options->dpi, "Resolution of a PNG, dots per inch")
        ->capture_default_str()
        ->check(kFiniteNumber & CLI::Range(50.0, 600.0));
    setFooter(command, "An A4 landscape page of ECG paper (1 mm and 5 mm grid), by default at 25 mm/s\n"
                       "and 10 mm/mV: leads I, II, III, aVR, aVL, aVF, V1 to V6 in three rows of four\n"
                       "2.5 s columns, a 10 s lead II rhythm strip, a 1 mV calibration pulse per\n"
                       "row and a header with the record's date and texts. Each column shows what\n"
                       "its width holds at the speed. A trace stays inside its cell and off its\n"
                       "label: a lead that would not is drawn at half gain, marked x1/2 in its label.\n\n"
                       "Examples:\n"
                       "  ecgplug plot examples/sample.rec -o sample.png\n"
                       "  ecgplug plot examples/sample.rec -o sample.pdf\n"
                       "  ecgplug plot examples/sample.rec -o sample.png --dpi 300\n"
                       "  ecgplug plot examples/sample.rec -o rhythm.pdf --layout 12x1 --speed 50 --beats\n\n");
}

void addSetCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<SetOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "set", "Write one field of a record, then update its checksum", runSet, options);
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    command->add_option("ITEM", options->item, "Item code or name (see 'ecgplug info --json')")->required();
    command->add_option("VALUE", options->value, "New value, in the item's form")->required();
    addEditFlags(command, options->noBackup, options->force);
    setFooter(command, "Values by form: texts as they are; dates as YYYY-MM-DD or YYYY-MM-DDTHH:MM\n"
                       "(years 1981 to 2027); numbers in decimal; byte lists as 1,2,3; item 3003 as\n"
                       "two numbers 120,80. The file is replaced atomically, keeping its mode, its\n"
                       "owner and every byte outside the field (an \"HDR\" prefix too); the old one is\n"
                       "kept as FILE.~N~, one number above the last backup.\n\n"
                       "Examples:\n"
                       "  ecgplug set sample.rec name 'Doe^Jane'\n"
                       "  ecgplug set sample.rec 3009 2011-05-04T09:30\n"
                       "  ecgplug set sample.rec 3003 120,80 --no-backup\n\n");
}

void addTextCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<TextOptions> options;
    CLI::App* command = addCommand(app, exitCode, "text", "Rewrite the record's variable text field", runText, options);
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    command->add_option("TEXT", options->text, "New text, up to 255 characters")->required();
    addEditFlags(command, options->noBackup, options->force);
    setFooter(command, "The field is widened to 255 bytes (padded with spaces), which grows the\n"
                       "record; the library updates the lengths and the checksum. The file is\n"
                       "replaced atomically as with 'ecgplug set', the old one kept as FILE.~N~.\n\n"
                       "Examples:\n"
                       "  ecgplug text sample.rec 'Sinus rhythm, normal ECG'\n"
                       "  ecgplug text sample.rec '' --no-backup\n\n");
}

void addEncodeCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<EncodeOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "encode", "Make a record from a 12-lead CSV or WFDB record", runEncode, options);
    command->add_option("INPUT", options->input,
                        "A CSV (- for standard input) or a WFDB record (.hea, .dat or .mat)")
        ->required();
    command->add_option("-o,--output", options->output, "Record file to write, or - for standard output")->required();
    command->add_option("--units", options->units, "Units of the samples")
        ->check(CLI::IsMember({"uV", "mV", "V"}));
    command->add_option("--fs", options->fs, "Samples per second of the input (resampled to 500)")
        ->check(CLI::Range(50.0, 100000.0));
    command->add_option("--start", options->start, "Second of a longer input where the 10 s begin")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    addOutputForce(command, options->force);
    command->add_option("--layout", options->layout, "Record layout")
        ->capture_default_str()
        ->transform(CLI::IsMember({"compact", "extended"}, CLI::ignore_case));
    CLI::Option* quality = command->add_option("--quality", options->quality,
                                               "Size against fidelity, 1 (smallest) to 100 (closest); default 50")
                               ->check(CLI::Range(1, 100));
    command->add_option("--effort", options->effort,
                        "Encoding time against record size, 0 (fastest) to 8 (smallest); default 4")
        ->check(CLI::Range(0, 8));
    command->add_option("--max-error", options->maxError,
                        "The smallest record whose every decoded sample is within UV microvolts of the input")
        ->option_text("UV")
        ->check(kPositiveNumber)
        ->excludes(quality);
    command->add_option("--set", options->sets, "A field to write after encoding, as ITEM=VALUE (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    setFooter(command, "The CSV has a header naming its columns (any case; ',' ';' or tab; quotes, a\n"
                       "byte order mark and CRLF are fine), an optional units row and an optional\n"
                       "time column. I, II, V1 to V6 are stored; III, aVR, aVL and aVF are derived by\n"
                       "the decoder (columns of them, if given, steer the I and II stored so that all\n"
                       "six limb leads come out nearest the input). A record holds 10 s at 500 Hz in\n"
                       "microvolts: other rates (--fs, a time column or the WFDB header) are\n"
                       "resampled, a longer input is cut to the 10 s from --start, a shorter one\n"
                       "refused. Non-numeric, nan and inf samples are refused with their row and\n"
                       "column, and so is a signal that looks like millivolts unless --units says so.\n"
                       "A sample beyond what a record holds is clipped alone and reported with its\n"
                       "time; a lead that is largely clipped is refused. --set takes the values\n"
                       "'ecgplug set' takes.\n\n"
                       "--max-error UV encodes at the lowest quality (so the smallest record) at\n"
                       "which no decoded sample of the twelve leads differs from the input by more\n"
                       "than UV microvolts (III, aVR, aVL and aVF against what the input's I and II\n"
                       "give, each lead's mean removed as the decoder removes it); it takes a few\n"
                       "encodes. A limit that even quality 100 exceeds is refused with what that\n"
                       "quality reaches.\n\n"
                       "--effort N sets how long the encoder searches for a smaller record of the\n"
                       "same fidelity: 0 takes milliseconds, 8 over a second, the default 4 a few\n"
                       "tenths; the fidelity stays near that of 8 from 4 on.\n\n"
                       "Examples:\n"
                       "  ecgplug encode ecg.csv -o ecg.rec\n"
                       "  ecgplug encode ecg_mv.csv --units mV -o ecg.rec\n"
                       "  ecgplug encode 00001_lr.hea -o ecg.rec\n"
                       "  ecgplug encode long.csv --fs 250 --start 30 -o ecg.rec\n"
                       "  ecgplug encode ecg.csv -o ecg.rec --layout extended --set name='Doe^Jane' \\\n"
                       "      --set date=2011-05-04T09:30\n"
                       "  ecgplug encode ecg.csv -o small.rec --quality 20\n"
                       "  ecgplug encode ecg.csv -o quick.rec --effort 0\n"
                       "  ecgplug encode ecg.csv -o ecg.rec --max-error 150\n\n");
}

void addCheckCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<CheckOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "check",
                   "Check that files are valid records whose waveforms decode", runCheck, options);
    command->add_option("PATH", options->paths, "Record files (- for standard input), or directories to search for *.rec")
        ->required();
    addJobsOption(command, options->jobs, "Files decoded");
    command->add_flag("--all-files", options->everyFile, "In directories, check every file, not only *.rec");
    command->add_flag("!--no-checksum", options->checksum, "Do not count a stored checksum that differs as bad");
    command->add_flag("--checksum", options->checksum, "Count a stored checksum that differs as bad (the default)");
    command->add_flag("-v,--verbose", options->verbose, "Also print a line for every good file");
    addQuietAndProgress(command, options->quiet, options->progress);
    setFooter(command, "Prints one line per bad file on standard output, 'PATH: reason', in the\n"
                       "order of the files; a summary on standard error. A folder that cannot be\n"
                       "read, a dangling link or a read error is a line too. Exits 0 only when every\n"
                       "file is a valid record whose waveforms decode and whose stored checksum\n"
                       "matches its bytes.\n\n"
                       "Examples:\n"
                       "  ecgplug check examples/*.rec\n"
                       "  ecgplug check archive/ --jobs 8 --no-checksum\n\n");
}

void addConvertCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<ConvertOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "convert",
                   "Convert records to WFDB, EDF+, CSV or JSON, folders at a time", runConvert, options);
    command->add_option("PATH", options->paths, "Record files, or directories to search for *.rec")->required();
    command->add_option("-o,--output", options->outputFolder, "Folder for the outputs; directories keep their tree")
        ->required();
    command->add_option("--to", options->format, "Output format")
        ->required()
        ->transform(CLI::IsMember({"wfdb", "edf", "csv", "json"}, CLI::ignore_case));
    addJobsOption(command, options->jobs, "Files converted");
    command->add_option("--report", options->report,
                        "Report file: CSV (file,status,reason), or JSON lines when it ends in .jsonl or .json "
                        "(default: OUTDIR/convert-report.csv)");
    command->add_flag("--reference", options->referenceRecord,
                      "WFDB: also write the reference beats as a second record, NAME_ref");
    command->add_flag("--all-files", options->everyFile, "In directories, convert every file, not only *.rec");
    command->add_flag("--force", options->force, "Convert again even when the outputs are up to date");
    addQuietAndProgress(command, options->quiet, options->progress);
    setFooter(command, "Formats: wfdb (NAME.hea, NAME.dat in format 16, NAME.atr with the beats),\n"
                       "edf (EDF+ in microvolts, the beats as annotations), csv (as 'decode'),\n"
                       "json (the document of 'info --json --no-samples').\n"
                       "Outputs no older than their input are left alone, so an interrupted run\n"
                       "goes on where it stopped; every output appears whole or not at all.\n"
                       "Prints one line per failed file, 'PATH: reason'; a summary on standard\n"
                       "error. Exits 0 only when every file converted or was up to date.\n\n"
                       "Examples:\n"
                       "  ecgplug convert examples -o out --to wfdb\n"
                       "  ecgplug convert archive/ -o archive-edf --to edf -j 8 --report edf.jsonl\n\n");
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app("Inspect, decode, plot, edit and encode 12-lead ECG record files.", "ecgplug");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("ecgplug ") + ECGPLUG_VERSION);
    app.fallthrough();  // --encoding may follow the command too
    app.add_option_function<std::string>(
           "--encoding",
           [](const std::string& name) {
               if (!setRecordEncoding(name))
                   throw CLI::ValidationError("--encoding", "'" + name + "' is not a code page iconv knows");
           },
           "Code page of the record's texts (any name iconv knows)")
        ->default_str(kDefaultRecordEncoding);
    setFooter(&app, "Examples:\n"
                    "  ecgplug info examples/sample.rec\n"
                    "  ecgplug plot examples/sample.rec -o sample.png\n"
                    "  ecgplug decode examples/sample.rec -o - | head\n"
                    "  ecgplug check records/\n\n"
                    "Run 'ecgplug COMMAND --help' for a command's options.\n\n");

    int exitCode = kExitOk;
    addInfoCommand(app, exitCode);
    addDecodeCommand(app, exitCode);
    addPlotCommand(app, exitCode);
    addSetCommand(app, exitCode);
    addTextCommand(app, exitCode);
    addEncodeCommand(app, exitCode);
    addCheckCommand(app, exitCode);
    addConvertCommand(app, exitCode);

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
    } catch (const CLI::Success& helpOrVersion) {
        return app.exit(helpOrVersion);
    } catch (const CLI::ParseError& error) {
        // Mistakes go where every other message goes.
        reportError(oneLineFailure(app, error));
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace ecgcli
