// An index of record files: one row per file that a walk meets - its size,
// modification time and SHA-256, whether it is a good record and why not, its
// identity fields and date, the beat table's rhythm, the header groups and the
// decoded leads' quality - built on several threads. A previous index keeps
// the rows of files that have not changed (same path, size, time and hash).
// The tool's `index` command and Python's ecgplug.index share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_walk.h"
#include "host/host_record.h"

namespace ecgplug::host {

enum class ColumnKind { Text, Integer, Real, Flag };

struct IndexColumn {
    std::string name;
    ColumnKind kind;
};

// The columns in order (docs/index.md describes each).
std::span<const IndexColumn> indexColumns();

// The position of the column `name` (indexColumns().size() when there is none).
std::size_t indexColumn(std::string_view name);

// One value per column as text; "" where a file has no value.
using IndexRow = std::vector<std::string>;

// The row of one walked path; `record` is the caller's, reused from file to file.
IndexRow indexRecordFile(const WalkedPath& walked, HostRecord& record);

// Rows of an earlier index by path, to keep where a file has not changed.
using PreviousIndex = std::map<std::string, IndexRow>;

struct IndexRun {
    std::vector<IndexRow> rows;  // in walk order
    std::size_t kept = 0;        // rows taken unchanged from the previous index
};

// Every file of `walked` on `jobs` threads (0: one per core). `progress` (if
// set) is called on the calling thread after each row, with rows done and total.
IndexRun buildIndex(const std::vector<WalkedPath>& walked, unsigned jobs, const PreviousIndex& previous,
                    const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace ecgplug::host
