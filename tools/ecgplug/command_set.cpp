// ecgplug set FILE ITEM VALUE: one field through the write catalogue.
#include <string>

#include "command_set.h"
#include "console.h"
#include "exit_codes.h"
#include "host/item_values.h"
#include "host/record_edit.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

}  // namespace

// Each step returns at its first failure with its own exit code, and saveEdit comes last, so a
// value that does not fit is turned down before the save.
int runSet(const SetOptions& options) {
    if (options.file == "-") {
        reportError("an edit rewrites a file: standard input cannot be edited");
        return kExitUsage;
    }
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened) return exitCode;
    const Layout layout = opened->probe.layout;
    const EditOptions edit{options.noBackup, options.force};
    if (refuseDamagedRecord(options.file, *opened, edit, exitCode)) return exitCode;

    std::string error;
    // The layout takes part in the choice: the catalogue lets 3012 be written in the Extended
    // layout only.
    const ItemDescription* item = writableItem(options.item, layout, error);
    if (item == nullptr) {
        reportFileError(options.file, error);
        return kExitUsage;
    }
    // Text that does not convert is a usage error, while bytes that the record then refuses count
    // as a bad record.
    const auto bytes = writeBytesFromText(*item, options.value, error);
    if (!bytes) {
        reportFileError(options.file, "item " + itemLabel(item->code) + ": " + error);
        return kExitUsage;
    }
    if (!applyEdit(record, *item, *bytes, error)) {
        reportFileError(options.file, error);
        return kExitBadRecord;
    }
    exitCode = saveEdit(options.file, record, *opened, edit);
    // The report needs a completed save; otherwise saveEdit's code is returned alone.
    if (exitCode == kExitOk) printEdited(options.file, record, layout, item->code);
    return exitCode;
}

}  // namespace ecgcli
