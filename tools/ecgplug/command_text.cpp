// ecgplug text FILE TEXT: rewrite the variable text field (item 3602).
#include <string>

#include "command_text.h"
#include "console.h"
#include "exit_codes.h"
#include "host/item_values.h"
#include "host/record_edit.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

// The code goes to both the catalogue lookup and the final report, so the two name the same item.
constexpr std::uint16_t kVariableTextItem = ECGPLUG_ITEM_VARIABLE_TEXT;

}  // namespace

// Follows the same sequence as runSet, but the item is fixed, so only the text can be a usage
// error of the user's.
int runText(const TextOptions& options) {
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
    const ItemDescription* item = findWriteItem(kVariableTextItem, layout);
    // A missing catalogue row becomes an empty result without calling the converter. The single
    // check on bytes therefore covers both cases, and item can be dereferenced after it.
    const auto bytes = item == nullptr ? std::nullopt : writeBytesFromText(*item, options.text, error);
    if (!bytes) {
        reportFileError(options.file, "variable text: " + error);
        return kExitUsage;
    }
    if (!applyEdit(record, *item, *bytes, error)) {
        reportFileError(options.file, error);
        return kExitBadRecord;
    }
    // Reached only with the edit already applied to the record in memory; the options decide on
    // backup and force.
    exitCode = saveEdit(options.file, record, *opened, edit);
    if (exitCode == kExitOk) printEdited(options.file, record, layout, kVariableTextItem);
    return exitCode;
}

}  // namespace ecgcli
