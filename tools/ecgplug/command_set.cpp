// ecgplug set FILE ITEM VALUE: one field through the write catalogue.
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

struct SetOptions {
    std::string file;
    std::string item;
    std::string value;
    bool noBackup = false;
};

int runSet(const SetOptions& options) {
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened) return exitCode;
    const Layout layout = opened->probe.layout;

    std::string error;
    const ItemDescription* item = writableItem(options.item, layout, error, exitCode);
    if (item == nullptr) {
        reportFileError(options.file, error);
        return exitCode;
    }
    const auto bytes = writeBytesFromText(*item, options.value, error);
    if (!bytes) {
        reportFileError(options.file, "item " + itemLabel(item->code) + ": " + error);
        return kExitUsage;
    }
    if (!applyEdit(record, *item, *bytes, error, exitCode)) {
        reportFileError(options.file, error);
        return exitCode;
    }
    exitCode = saveEdit(options.file, record, *opened, options.noBackup);
    if (exitCode == kExitOk) printEdited(options.file, record, layout, item->code);
    return exitCode;
}

}  // namespace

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

}  // namespace ecgcli
