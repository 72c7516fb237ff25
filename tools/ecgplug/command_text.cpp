// ecgplug text FILE TEXT: rewrite the variable text field (item 3602).
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"
#include "item_values.h"
#include "record_edit.h"

namespace ecgcli {

namespace {

constexpr std::uint16_t kVariableTextItem = ECGPLUG_ITEM_VARIABLE_TEXT;

struct TextOptions {
    std::string file;
    std::string text;
    bool noBackup = false;
};

int runText(const TextOptions& options) {
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened) return exitCode;
    const Layout layout = opened->probe.layout;

    std::string error;
    const ItemDescription* item = findWriteItem(kVariableTextItem, layout);
    const auto bytes = item == nullptr ? std::nullopt : writeBytesFromText(*item, options.text, error);
    if (!bytes) {
        reportFileError(options.file, "variable text: " + error);
        return kExitUsage;
    }
    if (!applyEdit(record, *item, *bytes, error, exitCode)) {
        reportFileError(options.file, error);
        return exitCode;
    }
    exitCode = saveEdit(options.file, record, *opened, options.noBackup);
    if (exitCode == kExitOk) printEdited(options.file, record, layout, kVariableTextItem);
    return exitCode;
}

}  // namespace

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

}  // namespace ecgcli
