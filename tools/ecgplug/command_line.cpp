// The command line: every command's options, help texts and checks. The only
// file that includes CLI11, whose header is slow to compile; the commands
// themselves take plain option structs.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "command_check.h"
#include "command_convert.h"
#include "command_decode.h"
#include "command_deid.h"
#include "command_encode.h"
#include "command_index.h"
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

// A word that looks like an option but is none of the command's: most likely
// a file name that starts with '-'.
std::string unknownDashWord(const CLI::App& app, int argc, char** argv) {
    // Without an argument CLI11 returns the subcommands met on the line, not all that exist, so
    // the front one is the command the user picked. It may be empty when the line failed before
    // any command.
    const std::vector<CLI::App*> picked = app.get_subcommands();
    const CLI::App* sub = picked.empty() ? nullptr : picked.front();
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Everything after "--" is a file name or value by agreement, so the search ends here with
        // nothing to blame.
        if (word == "--") return {};
        // A lone "-" stands for standard input or output, and is not an option.
        if (word.size() < 2 || word[0] != '-') continue;
        // "--units=mV" is looked up as "--units"; a word without '=' is taken whole, since find
        // then returns npos.
        const std::string name = word.substr(0, word.find('='));
        // The program's own options count as well as the command's, because they may follow the
        // command on the line.
        const bool known = app.get_option_no_throw(name) != nullptr ||
                           (sub != nullptr && sub->get_option_no_throw(name) != nullptr) || name == "-h" ||
                           name == "--help" || name == "--version";
        // A short option may have its value or other flags attached: "-j8" is no option by name,
        // but its first two characters are the known "-j". Words with two dashes are kept out of
        // this test.
        const bool shortFlags = name.size() > 2 && name[1] != '-' && sub != nullptr &&
                                sub->get_option_no_throw(name.substr(0, 2)) != nullptr;
        if (!known && !shortFlags) return word;
    }
    return {};
}

// One line per mistake, naming the command whose --help explains it.
std::string oneLineFailure(const CLI::App& app, const CLI::Error& error, int argc, char** argv) {
    // Builds the command as the user typed it, such as "ecgplug convert", for both the hint and
    // the pointer to --help.
    std::string command = "ecgplug";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    std::string line = error.what();
    // Only a missing or a surplus argument can come from a file name mistaken for an option, so
    // the hint is kept to those two. The pointer form of dynamic_cast gives null for other errors
    // and does not throw.
    const bool missingOrExtra = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                                dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    // For "ecgplug info -a.rec" the word found is "-a.rec", and the hint shows the way to write
    // it: 'ecgplug info -- -a.rec ...'.
    if (const std::string word = unknownDashWord(app, argc, argv); missingOrExtra && !word.empty())
        line += " ('" + word + "' is not an option: a file name that starts with '-' goes after '--', as in '" +
                command + " -- " + word + " ...')";
    return line + " (see '" + command + " --help')";
}

// A number from `lowest` to `highest`, said in the tool's words (CLI11's own
// range prints its bounds as 1.000000). Every comparison with nan is false:
// "--gain nan" is refused here as not a number.
CLI::Validator numberFrom(double lowest, double highest) {
    // In CLI11 an empty answer from the function accepts the value and any other text is the error
    // message. The bounds are captured by value because the validator outlives this call. The
    // range is checked on the text read as a double; converting it to the option's own type, such
    // as unsigned, is a separate step.
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            double value = 0;
            // The conversion alone would let "inf" and "nan" through, so isfinite turns both away
            // with the same message as a word.
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return text + " is not a number";
            // Both ends belong to the range: with 1 to 40, "40" passes and "40.5" is answered with
            // "40.5 is not from 1 to 40".
            if (value < lowest || value > highest) {
                char bounds[80];
                std::snprintf(bounds, sizeof bounds, " is not from %g to %g", lowest, highest);
                return text + bounds;
            }
            return {};
        },
        "NUMBER");
}

// Zero is refused along with negative numbers, for values where 0 has no use, such as an error
// limit. There is no upper bound.
const CLI::Validator kPositiveNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return text + " is not a number";
        if (value <= 0) return text + " is not above 0";
        return {};
    },
    "NUMBER");

// Differs from kPositiveNumber only at zero, which is accepted: a start of 0 s is the beginning of
// the input.
const CLI::Validator kNonNegativeNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return text + " is not a number";
        if (value < 0) return text + " is below 0";
        return {};
    },
    "NUMBER");

// A flag that turns a setting off; CLI11's own negated flags show "{false}" in the help.
void addOffFlag(CLI::App* command, const std::string& name, bool& setting, const std::string& description) {
    // The callback runs only when the flag is on the line, so the field's own default holds
    // otherwise. `setting` is captured by reference and must live until parsing ends; here it is a
    // field of an Options struct that the command's callback keeps alive.
    command->add_flag_callback(name, [&setting] { setting = false; }, description);
}

// A subcommand whose options fill one Options struct, handed to `run` once the
// line has parsed; `run`'s answer is the exit code.
template <class Options>
CLI::App* addCommand(CLI::App& app, int& exitCode, const char* name, const char* description,
                     int (*run)(const Options&), std::shared_ptr<Options>& options) {
    // Made first, so that the caller can bind its options to the struct's fields as soon as this
    // returns. The defaults in the struct are those of the command line.
    options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(name, description);
    // The callback holds its own share of the struct, which keeps it alive after the caller's
    // pointer has gone out of scope; the bound options point into it. `exitCode` is captured by
    // reference and is written during parsing, so it must still exist then.
    command->callback([options, &exitCode, run] { exitCode = run(*options); });
    return command;
}

// The notes and examples under a command's --help, then what each exit code means.
void setFooter(CLI::App* command, const std::string& notes) { command->footer(notes + exitCodeHelp()); }

// For commands that write a new output file. Commands that edit a record in place take --force
// from addEditFlags, where it also covers a differing checksum.
void addOutputForce(CLI::App* command, bool& force) {
    command->add_flag("--force", force, "Replace a read-only output file");
}

// --deid KEYFILE, with --keep CODE and --deid-log FILE beside it.
void addDeidOptions(CLI::App* command, std::optional<std::string>& key, std::vector<std::string>& keep,
                    std::string& log, const std::string& when, const std::string& defaultLog) {
    // The pointer is kept so that the two options below can require this one. option_text replaces
    // the type that CLI11 would print in the help.
    CLI::Option* deid =
        command->add_option("--deid", key, "De-identify each record with the key in KEYFILE " + when +
                                               " (see 'ecgplug deid --help')")
            ->option_text("KEYFILE");
    // Without --deid on the same line this is a parse error, not a silently ignored option.
    // Repeated uses are gathered: --keep 3382 --keep 3470 gives two entries.
    command->add_option("--keep", keep, "With --deid: keep this free text (code or name; repeatable)")
        ->needs(deid)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The default named in the help is only text here. The field stays empty when the option is
    // absent, and the command works out the path itself.
    command->add_option("--deid-log", log, "With --deid: the audit log (default: " + defaultLog + ")")->needs(deid);
}

// Shared by the commands that can replace a record in place. Both flags only set fields; what they
// allow is decided in the run.
void addEditFlags(CLI::App* command, bool& noBackup, bool& force) {
    command->add_flag("--no-backup", noBackup, "Do not keep the old file as FILE.~N~");
    command->add_flag("--force", force, "Edit a read-only file, or a record whose stored checksum differs");
}

// The lowest number accepted is 1, because 0 is what the field holds when the option is absent and
// means one per core. Typing 0 is therefore an error and does not pick that default.
void addJobsOption(CLI::App* command, unsigned& jobs, const char* what) {
    command->add_option("-j,--jobs", jobs, std::string(what) + " at once (default: one per core)")
        ->check(numberFrom(1, 1024));
}

// Progress has two fields: `progress` is on by default and is switched off by --no-progress, while
// `forceProgress` only lifts the terminal condition. The run receives both and combines them.
void addQuietAndProgress(CLI::App* command, bool& quiet, bool& progress, bool& forceProgress) {
    command->add_flag("-q,--quiet", quiet, "No summary line");
    command->add_flag("--progress", forceProgress,
                      "Progress also when standard error is not a terminal: a line every 10 s and at the end");
    addOffFlag(command, "--no-progress", progress, "No progress, even on a terminal");
}

// The pattern of all the functions that follow: an empty pointer, addCommand to create the struct
// and the command, options bound to the fields, and the footer. The local pointer may go at the
// end, since the command keeps its own.
void addInfoCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<InfoOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "info",
                   "Show what a record holds: layout, validity, checksum, fields", runInfo, options);
    // A positional argument bound to a vector, so it takes as many words as are given, and at
    // least one.
    command->add_option("FILE", options->files, "Record files, - for standard input, or directories to search for *.rec")
        ->required();
    command->add_flag("--all-files", options->everyFile, "In directories, every file, not only *.rec");
    command->add_flag("--json", options->json,
                      "JSON lines: one JSON object per file and line, every item the record's catalogue answers, "
                      "by code");
    // Takes effect only together with --json; the table is the same with or without it.
    command->add_flag("--pretty", options->pretty,
                      "Indented JSON: one document, a JSON array of the files' objects (one object alone for one "
                      "FILE that is a file)");
    // Like --pretty it concerns the JSON only, as the table prints no samples.
    command->add_flag("--no-samples", options->noSamples, "Leave the decoded samples out of the JSON");
    setFooter(command, "Examples:\n"
                       "  ecgplug info examples/HR06004-compact.rec\n"
                       "  ecgplug info --json examples/HR06004-compact.rec | jq '.items[\"3470\"].value'\n"
                       "  ecgplug info --json --no-samples examples/*.rec\n\n");
}

// Only the shape of the line is settled here. The lead list and the times go to runDecode as they
// are given.
void addDecodeCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<DecodeOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "decode", "Write the twelve decoded leads to CSV", runDecode, options);
    command->add_option("FILE", options->files, "Record files (- for standard input)")->required();
    // Required, with no default to standard output, so a forgotten -o is an error and not
    // thousands of rows on the terminal: a full record is 5000 of them.
    command->add_option("-o,--output", options->output,
                        "CSV file to write, - for standard output, or a folder (DIR/) for one CSV per file")
        ->required();
    command->add_flag("--raw", options->raw, "Raw decoded units instead of microvolts");
    command->add_flag("--units-row", options->unitsRow,
                      "Names alone in the header and the units in a second line, as rdsamp -v writes them");
    command->add_flag("--reference", options->reference,
                      "The twelve 600-sample reference beats instead of the 10 s leads");
    // No validator is attached to this or to the two times below, so an unknown lead name passes
    // the parser and is the run's to deal with.
    command->add_option("--leads", options->leads, "Only these columns, in this order: a list such as II,V1,aVR");
    // The span is half open: at 500 Hz, --from 2 --to 4 covers samples 1000 to 1999, which is 1000
    // rows, and a following --from 4 neither repeats nor skips a sample.
    command->add_option("--from", options->from, "First second to write (samples at or after it)");
    command->add_option("--to", options->to, "Second to stop at (samples before it)");
    addOutputForce(command, options->force);
    setFooter(command, "Columns: time (s), then I, II, III, aVR, aVL, aVF, V1 to V6, each name with its\n"
                       "units, as 'I (uV)' ('I (adu)' with --raw): every cell under the header is a\n"
                       "number. --units-row writes the names alone (time_s, I, ...) and the units in\n"
                       "the second line. 500 rows per second.\n"
                       "Microvolts are decoded units times the scale of the lead area\n"
                       "(see 'ecgplug info --json': microvolts_per_unit). An output is never one\n"
                       "of the inputs.\n\n"
                       "Examples:\n"
                       "  ecgplug decode examples/HR06004-compact.rec -o HR06004.csv\n"
                       "  ecgplug decode examples/HR06004-compact.rec --reference -o beats.csv\n"
                       "  ecgplug decode examples/HR06004-compact.rec --leads II,V5 --from 2 --to 4 -o -\n"
                       "  ecgplug decode examples/*.rec -o csv/\n\n");
}

// Takes one record only, unlike info and decode: FILE is bound to a single field, so a second file
// name is an error.
void addPlotCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<PlotOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "plot", "Draw the 12-lead printout to PNG, SVG or PDF", runPlot, options);
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output,
                        "Picture to write: its extension picks PNG, SVG or PDF; - for standard output")
        ->required();
    // A transform, unlike a check, may rewrite the value: "PNG" reaches the run as "png", and only
    // the lower-case spellings need handling there.
    command->add_option("--format", options->format, "PNG, SVG or PDF, whatever the output's name")
        ->transform(CLI::IsMember({"png", "svg", "pdf"}, CLI::ignore_case));
    // capture_default_str copies the field's present value into the help, so the default is
    // written once, in the options struct.
    command->add_option("--gain", options->gain, "Millimetres per millivolt")
        ->capture_default_str()
        ->check(numberFrom(1, 40));
    // By the layout in the footer, a 2.5 s column at 25 mm/s is 62.5 mm wide, and four of them
    // take 250 mm of the 297 mm page. A higher speed shows less time in the same width.
    command->add_option("--speed", options->speed, "Millimetres per second")
        ->capture_default_str()
        ->check(numberFrom(5, 100));
    // A plain check: the value must be spelt exactly as listed, since nothing is rewritten.
    command->add_option("--layout", options->layout, "Rows x columns of leads; 3x4 adds a lead II strip")
        ->capture_default_str()
        ->check(CLI::IsMember({"3x4", "6x2", "12x1"}));
    command->add_option("--leads", options->leads, "Only these leads, as stacked full-width strips in this order: II,V1,V5");
    command->add_option("--from", options->from, "First second drawn");
    command->add_option("--to", options->to, "Second to stop at");
    command->add_flag("--beats", options->beats, "Mark the beats of the record's beat table under the traces");
    addOutputForce(command, options->force);
    // The bounds keep the picture's size in hand: an A4 page at 600 dpi is already about 7016 by
    // 4961 pixels, and at 300 dpi about 3508 by 2480.
    command->add_option("--dpi", options->dpi, "Resolution of a PNG, dots per inch")
        ->capture_default_str()
        ->check(numberFrom(50, 600));
    setFooter(command, "An A4 landscape page of ECG paper (1 mm and 5 mm grid), by default at 25 mm/s\n"
                       "and 10 mm/mV: leads I, II, III, aVR, aVL, aVF, V1 to V6 in three rows of four\n"
                       "2.5 s columns, a 10 s lead II rhythm strip, a 1 mV calibration pulse at each\n"
                       "lead's gain and a header with the record's date and texts. Each column shows\n"
                       "what its width holds at the speed. A trace stays inside its cell (in 12x1 and\n"
                       "--leads strips, within 2.5 mm past its neighbours' baselines) and off its\n"
                       "label: a lead that would not is drawn at half gain, marked x1/2 in its label.\n"
                       "A damaged record's page carries a CHECKSUM FAILED watermark and header line.\n\n"
                       "Examples:\n"
                       "  ecgplug plot examples/HR06004-compact.rec -o HR06004.png\n"
                       "  ecgplug plot examples/HR06004-compact.rec -o HR06004.pdf\n"
                       "  ecgplug plot examples/HR06004-compact.rec -o HR06004.png --dpi 300\n"
                       "  ecgplug plot examples/HR06004-compact.rec -o rhythm.pdf --layout 12x1 --speed 50 --beats\n\n");
}

// Changes the named file itself, so there is no output option; the backup and --force flags come
// from addEditFlags.
void addSetCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<SetOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "set", "Write one field of a record, then update its checksum", runSet, options);
    // CLI11 fills positional arguments in the order they are added, so these three calls fix the
    // order FILE ITEM VALUE. Swapping them would change the command's syntax.
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    command->add_option("ITEM", options->item, "Item code or name (see 'ecgplug info --json')")->required();
    // Bound as given, because its form depends on the item, which the parser does not know: the
    // same position takes a name, a date or a pair of numbers. Checking it is left to the run.
    command->add_option("VALUE", options->value, "New value, in the item's form")->required();
    addEditFlags(command, options->noBackup, options->force);
    setFooter(command, "Values by form: texts as they are; dates as YYYY-MM-DD or YYYY-MM-DDTHH:MM\n"
                       "(years 1981 to 2027); numbers in decimal; byte lists as 1,2,3; item 3003 as\n"
                       "two numbers 120,80. The file is replaced atomically, keeping its mode, its\n"
                       "owner and every byte outside the field (an \"HDR\" prefix too); the old one is\n"
                       "kept as FILE.~N~, one number above the last backup. The examples edit a copy\n"
                       "of a sample: cp examples/HR06004-compact.rec HR06004.rec\n\n"
                       "Examples:\n"
                       "  ecgplug set HR06004.rec name 'Doe^Jane'\n"
                       "  ecgplug set HR06004.rec 3009 2011-05-04T09:30\n"
                       "  ecgplug set HR06004.rec 3003 120,80 --no-backup\n\n");
}

// Shares its editing flags with set, so --no-backup and --force read the same in both.
void addTextCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<TextOptions> options;
    CLI::App* command = addCommand(app, exitCode, "text", "Rewrite the record's variable text field", runText, options);
    command->add_option("FILE", options->file, "Record file, replaced in place")->required();
    // Required, yet it may be the empty string, as the second example shows; leaving the word out
    // is an error, so a field is not emptied by accident. The length limit is only stated here,
    // with no validator behind it.
    command->add_option("TEXT", options->text, "New text, up to 255 characters")->required();
    addEditFlags(command, options->noBackup, options->force);
    setFooter(command, "The field is widened to 255 bytes (padded with spaces), which grows the\n"
                       "record; the library updates the lengths and the checksum. The file is\n"
                       "replaced atomically as with 'ecgplug set', the old one kept as FILE.~N~. The\n"
                       "examples edit a copy of a sample: cp examples/HR06004-compact.rec HR06004.rec\n\n"
                       "Examples:\n"
                       "  ecgplug text HR06004.rec 'Sinus rhythm, normal ECG'\n"
                       "  ecgplug text HR06004.rec '' --no-backup\n\n");
}

// One set of options serves both a single record and a batch. Which of them runs is decided in
// runEncode from the inputs and the disk, so options that matter only to a batch, such as --jobs
// and --report, are accepted for a single file too.
void addEncodeCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<EncodeOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "encode", "Make records from 12-lead CSV, WFDB, DICOM or HL7 aECG files", runEncode, options);
    command->add_option("INPUT", options->inputs,
                        "A CSV (- for standard input), a WFDB record (.hea, .dat or .mat), a DICOM waveform or an "
                        "HL7 aECG file; or many, or folders")
        ->required();
    // The parser cannot tell a file from a folder here. The same word is a record's name while
    // nothing exists under it, and a batch's folder once a directory does.
    command->add_option("-o,--output", options->output,
                        "Record file to write, or - for standard output; a folder for many inputs or a folder")
        ->required();
    // The case must match, so "mv" is refused. When the option is absent the text stays empty, and
    // the request's units are left unset.
    command->add_option("--units", options->units, "Units of the samples")
        ->check(CLI::IsMember({"uV", "mV", "V"}));
    // Bound to an optional, so an absent rate stays distinct from any number. The 10 s window
    // needs 2500 samples at 250 per second, and 5000 at the record's own 500.
    command->add_option("--fs", options->fs, "Samples per second of the input (resampled to 500)")
        ->check(numberFrom(50, 100000));
    // Zero is the default and must pass, hence the check that allows it. An upper limit cannot be
    // known here, as it depends on the input's length.
    command->add_option("--start", options->start, "Second of a longer input where the 10 s begin")
        ->capture_default_str()
        ->check(kNonNegativeNumber);
    command->add_flag("--force", options->force,
                      "Replace a read-only output file; in a batch, encode again even when up to date");
    // The transform matters to the result: runEncode compares with the lower-case "extended" and
    // takes everything else as compact, so an unchanged "Extended" would quietly give the wrong
    // layout.
    command->add_option("--layout", options->layout, "Record layout")
        ->capture_default_str()
        ->transform(CLI::IsMember({"compact", "extended"}, CLI::ignore_case));
    // The pointer is kept for --max-error to exclude. The field's 0 means the encoder's default
    // and lies outside 1 to 100, so it cannot be typed; the default is therefore told in the text
    // and not captured from the field.
    CLI::Option* quality = command->add_option("--quality", options->quality,
                                               "Size against fidelity, 1 (smallest) to 100 (closest); default 50")
                               ->check(numberFrom(1, 100));
    // Here 0 is a real choice, the fastest, so the field is an optional and its absence stands for
    // the default.
    command->add_option("--effort", options->effort,
                        "Encoding time against record size, 0 (fastest) to 8 (smallest); default 4")
        ->check(numberFrom(0, 8));
    // The search for a limit picks the quality by itself, so giving both options is refused. A
    // limit of 0 is turned away by the validator.
    command->add_option("--max-error", options->maxError,
                        "The smallest record whose every decoded sample is within UV microvolts of the input")
        ->option_text("UV")
        ->check(kPositiveNumber)
        ->excludes(quality);
    // A vector option would otherwise take the words after its first value too. expected(1) limits
    // each --set to one word, so an input file may follow it, and TakeAll joins the repeated uses
    // in their order.
    command->add_option("--set", options->sets, "A field to write after encoding, as ITEM=VALUE (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    addJobsOption(command, options->jobs, "Files encoded");
    // The last two texts only complete the help: when the key is applied, and where the log goes
    // by default, the latter matching encodeDeidLog.
    addDeidOptions(command, options->deidKey, options->deidKeep, options->deidLog, "before it is saved",
                   "deid-log.jsonl beside the record, or in OUTDIR");
    // The default path depends on the output folder, so the field stays empty here and
    // runEncodeBatch fills in encode-report.csv under that folder.
    command->add_option("--report", options->report,
                        "A batch's report file: CSV (file,status,reason), or JSON lines when it ends in .jsonl or "
                        ".json (default: OUTDIR/encode-report.csv)");
    addQuietAndProgress(command, options->quiet, options->progress, options->forceProgress);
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
                       "DICOM (12-lead or general ECG waveform, uncompressed): the longest multiplex\n"
                       "group, channels by their lead codes, sensitivity, correction and baseline\n"
                       "applied. HL7 aECG: the rhythm series, each lead's origin and scale applied.\n"
                       "The source's facts fill the record: id (patient or subject id, WFDB record\n"
                       "name), name, date (acquisition or effective time, WFDB base date and time);\n"
                       "the rest (sex, birth date, WFDB '#' comments, ...) goes to the variable text.\n"
                       "--set is applied after them.\n\n"
                       "Many inputs, a folder (searched for *.csv, *.hea, *.dcm, *.xml) or an\n"
                       "existing folder as -o make a batch: OUTDIR/NAME.rec for each input, the\n"
                       "folders' trees kept, records no older than their input left alone, each\n"
                       "written whole or not at all, never over an input (a CSV beside the WFDB\n"
                       "record of its name is the record's copy: left out); one line per failed\n"
                       "file, a report and a summary, as 'convert' does.\n\n"
                       "--effort N sets how long the encoder searches for a smaller record of the\n"
                       "same fidelity: 0 takes milliseconds, 8 over a second, the default 4 a few\n"
                       "tenths; the fidelity stays near that of 8 from 4 on.\n\n"
                       "A CSV to try it on: ecgplug decode examples/HR06004-compact.rec -o ecg.csv\n\n"
                       "Examples:\n"
                       "  ecgplug encode ecg.csv -o ecg.rec\n"
                       "  ecgplug encode ecg_mv.csv --units mV -o ecg.rec\n"
                       "  ecgplug encode 00001_lr.hea -o ecg.rec\n"
                       "  ecgplug encode long.csv --fs 250 --start 30 -o ecg.rec\n"
                       "  ecgplug encode ecg.csv -o ecg.rec --layout extended --set name='Doe^Jane' \\\n"
                       "      --set date=2011-05-04T09:30\n"
                       "  ecgplug encode ecg.csv -o small.rec --quality 20\n"
                       "  ecgplug encode ecg.csv -o quick.rec --effort 0\n"
                       "  ecgplug encode ecg.csv -o ecg.rec --max-error 150\n"
                       "  ecgplug encode waveform_ecg.dcm -o ecg.rec\n"
                       "  ecgplug encode example-aecg.xml -o ecg.rec\n"
                       "  ecgplug encode archive/ more/*.hea -o records -j 4\n\n");
}

// Reads records without changing them; the one file it may create is the manifest.
void addCheckCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<CheckOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "check",
                   "Check that files are valid records whose waveforms decode", runCheck, options);
    command->add_option("PATH", options->paths, "Record files (- for standard input), or directories to search for *.rec")
        ->required();
    addJobsOption(command, options->jobs, "Files decoded");
    command->add_flag("--all-files", options->everyFile, "In directories, check every file, not only *.rec");
    // This flag and the next one write the same field, one to false and one to true. The second
    // restates the default, so that a script can ask for it by name.
    addOffFlag(command, "--no-checksum", options->checksum, "Do not count a stored checksum that differs as bad");
    command->add_flag("--checksum", options->checksum, "Count a stored checksum that differs as bad (the default)");
    command->add_flag("-v,--verbose", options->verbose, "Also print a line for every good file");
    // The path is not tested for existence here, as both cases have a meaning: a new file is
    // written and an existing one is checked. A mistyped name therefore starts a new manifest.
    command->add_option("--manifest", options->manifest,
                        "SHA-256 of every file: a new FILE is written ('HASH  PATH' lines, as BagIt's "
                        "manifest-sha256.txt), an existing one checked")
        ->option_text("FILE");
    // The bad files are printed on standard output, so quiet and progress, which concern standard
    // error, leave the list itself alone.
    addQuietAndProgress(command, options->quiet, options->progress, options->forceProgress);
    setFooter(command, "Prints one line per bad file on standard output, 'PATH: reason', in the\n"
                       "order of the files; a summary on standard error. A folder that cannot be\n"
                       "read, a dangling link or a read error is a line too. Exits 0 only when every\n"
                       "file is a valid record whose waveforms decode and whose stored checksum\n"
                       "matches its bytes. The record's checksum, a byte sum, misses changes that\n"
                       "cancel out; --manifest keeps a SHA-256 per file: a file whose hash differs\n"
                       "from the manifest's, one not in it and one in it that is missing are bad.\n\n"
                       "Examples:\n"
                       "  ecgplug check examples/*.rec\n"
                       "  ecgplug check examples/ --manifest manifest-sha256.txt\n"
                       "  ecgplug check archive/ --jobs 8 --no-checksum\n\n");
}

// Only -o decides whether earlier work can be reused: runIndex reads the old rows from that same
// file, so an index sent to standard output is built from nothing every time.
void addIndexCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<IndexOptions> options;
    CLI::App* command = addCommand(app, exitCode, "index",
                                   "Index record files: one row per file with its fields, rhythm and signal quality",
                                   runIndex, options);
    command->add_option("PATH", options->paths, "Record files, or directories to search for *.rec")->required();
    // Not required, since the struct starts with "-". The default is written in the help text by
    // hand, so a change in the struct must be repeated here.
    command->add_option("-o,--output", options->output, "Index file to write (default: - for standard output)");
    command->add_flag("--json", options->json, "One JSON object per file and line instead of CSV");
    command->add_flag("--all-files", options->everyFile, "In directories, every file, not only *.rec");
    // The leading '!' tells CLI11 that the flag stores false: --no-resume on the line sets
    // `resume` to false, and without it the field keeps its true.
    command->add_flag("!--no-resume", options->resume,
                      "Index every file again, even those unchanged since the index in --output was written");
    addJobsOption(command, options->jobs, "Files indexed");
    // Here --force concerns only a read-only output. Indexing unchanged files again is asked for
    // with --no-resume, unlike encode and convert, where --force does that job.
    addOutputForce(command, options->force);
    addQuietAndProgress(command, options->quiet, options->progress, options->forceProgress);
    setFooter(command, "One row per file the walk meets, in its order: good records, damaged ones and files\n"
                       "that cannot be read, with a status and the reason. An existing index in --output\n"
                       "keeps the rows of files whose path, size, modification time and SHA-256 are\n"
                       "unchanged. docs/index.md describes every column and the quality thresholds.\n"
                       "Exits 0 when the index is written, whatever the files are.\n\n"
                       "Examples:\n"
                       "  ecgplug index archive/ -o index.csv\n"
                       "  ecgplug index --json examples/*.rec | jq .heart_rate_bpm\n\n");
}

// The counterpart of a batch encode, with the same options for jobs, report, progress and
// de-identification, so that both directions are used alike.
void addConvertCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<ConvertOptions> options;
    CLI::App* command =
        addCommand(app, exitCode, "convert",
                   "Convert records to WFDB, EDF+, CSV, JSON, DICOM or HL7 aECG, folders at a time", runConvert, options);
    command->add_option("PATH", options->paths,
                        "Record files, - for standard input (with --name), or directories to search for *.rec")
        ->required();
    // A folder in all cases, even for one record, because a format may write several files for
    // each input: WFDB makes a .hea, a .dat and an .atr.
    command->add_option("-o,--output", options->outputFolder, "Folder for the outputs; directories keep their tree")
        ->required();
    // Required, as no format is the natural default. The transform brings "EDF" to "edf", so the
    // run sees only the six spellings listed.
    command->add_option("--to", options->format, "Output format")
        ->required()
        ->transform(CLI::IsMember({"wfdb", "edf", "csv", "json", "dicom", "aecg"}, CLI::ignore_case));
    addJobsOption(command, options->jobs, "Files converted");
    command->add_option("--report", options->report,
                        "Report file: CSV (file,status,reason), or JSON lines when it ends in .jsonl or .json "
                        "(default: OUTDIR/convert-report.csv)");
    // Optional to the parser, although standard input needs it: whether "-" is among the paths is
    // known only once the line has been read, so that rule belongs to the run.
    command->add_option("--name", options->inputName,
                        "Name of the outputs of standard input (-), which has none of its own");
    command->add_flag("--reference", options->referenceRecord,
                      "WFDB: also write the reference beats as a second record, NAME_ref");
    command->add_flag("--all-files", options->everyFile, "In directories, convert every file, not only *.rec");
    // Means only "convert again" here; the help makes no promise about read-only outputs, which is
    // why addOutputForce is not used.
    command->add_flag("--force", options->force, "Convert again even when the outputs are up to date");
    // The same three options as encode's, bound to this command's fields. The help names one fixed
    // place for the log, since the output is always a folder.
    addDeidOptions(command, options->deidKey, options->deidKeep, options->deidLog, "before writing",
                   "OUTDIR/deid-log.jsonl");
    addQuietAndProgress(command, options->quiet, options->progress, options->forceProgress);
    setFooter(command, "Formats: wfdb (NAME.hea, NAME.dat in format 16, NAME.atr with the beats),\n"
                       "edf (EDF+ in microvolts, the beats as annotations), csv (as 'decode'),\n"
                       "json (the document of 'info --json --no-samples'),\n"
                       "dicom (NAME.dcm, a 12-lead ECG waveform instance: rhythm and median beat\n"
                       "in decoded units, the beats as annotations; NAME.json, the fields),\n"
                       "aecg (NAME.xml, HL7 annotated ECG with rhythm and median-beat series).\n"
                       "Outputs no older than their input are left alone, so an interrupted run\n"
                       "goes on where it stopped; every output appears whole or not at all.\n"
                       "Prints one line per failed file, 'PATH: reason'; a summary on standard\n"
                       "error. Exits 0 only when every file converted or was up to date.\n\n"
                       "Examples:\n"
                       "  ecgplug convert examples -o out --to wfdb\n"
                       "  ecgplug convert archive/ -o archive-edf --to edf -j 8 --report edf.jsonl\n"
                       "  ecgplug convert examples -o pacs --to dicom\n"
                       "  ecgplug convert archive/ -o shared --to edf --deid ~/deid.key\n\n");
}

// Serves two uses with one set of options: de-identifying records, and checking a log with
// --verify. The parser rules below therefore stay loose, and runDeid has to tell the uses apart.
void addDeidCommand(CLI::App& app, int& exitCode) {
    std::shared_ptr<DeidOptions> options;
    CLI::App* command = addCommand(app, exitCode, "deid",
                                   "De-identify records (pseudonym, shifted dates, cleared texts) with an audit log",
                                   runDeid, options);
    // Not marked as required, because --verify works from the log's own list and needs no paths.
    command->add_option("PATH", options->paths, "Record files, or directories to search for *.rec");
    // Not required either, as the --verify example runs without a key. The option carries no
    // validator, so the file is neither opened nor measured while parsing.
    command->add_option("--key", options->keyFile, "Secret key file (at least 16 bytes, readable by you alone)")
        ->option_text("KEYFILE");
    // The pointer is kept so that --in-place can exclude it.
    CLI::Option* output = command->add_option("-o,--output", options->outputFolder,
                                              "Folder for the de-identified records; directories keep their tree");
    // A run either writes into a folder or replaces the inputs, so both together are refused.
    // Giving neither passes the parser, because --verify needs neither.
    command->add_flag("--in-place", options->inPlace, "Replace each file (keeping FILE.~N~ unless --no-backup)")
        ->excludes(output);
    command->add_option("--keep", options->keep, "Keep this free text (code or name; repeatable)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The default exists only with an output folder. With --in-place there is none to put the log
    // in, which is why that example names its log.
    command->add_option("--log", options->log, "Audit log, JSON lines, appended (default: OUTDIR/deid-log.jsonl)");
    command->add_option("--verify", options->verify, "Check that every output LOG names still matches it")
        ->option_text("LOG");
    command->add_flag("--all-files", options->everyFile, "In directories, take every file, not only *.rec");
    // These matter with --in-place, where the user's own file is replaced; a copy into a folder
    // leaves the input as the backup.
    addEditFlags(command, options->noBackup, options->force);
    // Added by itself and not through addQuietAndProgress, because DeidOptions has no progress
    // fields to bind.
    command->add_flag("-q,--quiet", options->quiet, "No summary line");
    setFooter(command, "The id gets a pseudonym P + 10 hex digits, keyed by the patient (the id, or the\n"
                       "name when there is no id); the name is removed; both dates move back by the\n"
                       "patient's own 1 to 730 days (the time of day kept); every free text and the\n"
                       "variable text field are cleared unless --keep names them. Numbers, codes and\n"
                       "the waveforms are kept. The same key gives the same pseudonym and offset to\n"
                       "all of one patient's records. The audit log holds SHA-256 of input and\n"
                       "output, the policy, and old values and the offset only as keyed hashes.\n"
                       "See docs/deid.md for what a user must still check.\n\n"
                       "Examples:\n"
                       "  ecgplug deid --key ~/deid.key archive/ -o shared\n"
                       "  ecgplug deid --key ~/deid.key a.rec --in-place --log deid.jsonl --keep 3382\n"
                       "  ecgplug deid --verify shared/deid-log.jsonl\n\n");
}

}  // namespace

// Builds the whole command tree, parses the line and returns the exit code. The chosen command
// runs inside the parse, through the callback set by addCommand, so nothing is dispatched here.
int runCommandLine(int argc, char** argv) {
    CLI::App app("Inspect, decode, plot, edit and encode 12-lead ECG record files.", "ecgplug");
    // Exactly one command per call: none at all is a parse error, and so are two.
    app.require_subcommand(1);
    // Joins the literal from the build to the program's name. --version ends the parse with a
    // CLI11 Success exception, which is caught below.
    app.set_version_flag("--version", std::string("ecgplug ") + ECGPLUG_VERSION);
    app.fallthrough();  // --encoding may follow the command too
    app.add_option_function<std::string>(
           "--encoding",
           [](const std::string& name) {
               // A ValidationError is a ParseError, so a bad code page ends like any other mistake
               // on the line, with one message and kExitUsage. The option is handled before the
               // command's callback runs, so the records are read with the chosen code page.
               if (!setRecordEncoding(name))
                   throw CLI::ValidationError("--encoding", "'" + name + "' is not a code page iconv knows");
           },
           "Code page of the record's texts (any name iconv knows)")
        ->default_str(kDefaultRecordEncoding);
    // The program's own help also ends with the exit codes, which setFooter appends to every text
    // it is given.
    setFooter(&app, "Examples:\n"
                    "  ecgplug info examples/HR06004-compact.rec\n"
                    "  ecgplug plot examples/HR06004-compact.rec -o HR06004.png\n"
                    "  ecgplug decode examples/HR06004-compact.rec -o - | head\n"
                    "  ecgplug check records/\n\n"
                    "Run 'ecgplug COMMAND --help' for a command's options.\n\n");

    // Every command's callback refers to this variable, so it must be declared before the commands
    // are added. It stays kExitOk unless a run stores another answer.
    int exitCode = kExitOk;
    // The commands appear in the help in the order they are added.
    addInfoCommand(app, exitCode);
    addDecodeCommand(app, exitCode);
    addPlotCommand(app, exitCode);
    addSetCommand(app, exitCode);
    addTextCommand(app, exitCode);
    addEncodeCommand(app, exitCode);
    addCheckCommand(app, exitCode);
    addConvertCommand(app, exitCode);
    addDeidCommand(app, exitCode);
    addIndexCommand(app, exitCode);

    // CLI11 would call a stray word a missing subcommand.
    const auto known = [&app](const std::string& name) {
        // With an argument, even an empty filter, CLI11 lists all the subcommands there are;
        // without one it would list those already parsed, which at this point is none.
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == name) return true;
        }
        return false;
    };
    // Looks only at the first word, so "ecgplug --encoding NAME plto" is left to the parser. An
    // empty first word is not a command either and is reported as ''. The commands must already
    // have been added, or every name would be unknown.
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        reportError(std::string("unknown command '") + argv[1] + "' (see 'ecgplug --help')");
        return kExitUsage;
    }
    try {
        // Parsing also runs the command, so its whole work happens inside this try. Exceptions
        // that are not CLI11's pass through to the caller.
        app.parse(argc, argv);
    } catch (const CLI::Success& helpOrVersion) {
        // Success derives from ParseError, so this handler has to come first; the other way round,
        // --help would be reported as a mistake. app.exit prints the help or the version and
        // returns 0.
        return app.exit(helpOrVersion);
    } catch (const CLI::ParseError& error) {
        // Mistakes go where every other message goes.
        reportError(oneLineFailure(app, error, argc, argv));
        // CLI11 has an exit number of its own for each kind of error. They are all brought to the
        // one documented code here.
        return kExitUsage;
    }
    // The answer of the command's run, stored by its callback during the parse.
    return exitCode;
}

}  // namespace ecgcli
