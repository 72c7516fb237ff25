/*
 * Turns walked paths into index rows of text cells. Each path is statted, loaded and hashed;
 * unless a previous row still matches, the record is then probed and its items and waveforms are
 * read into a FileFacts, whose row() lays the cells out. buildIndex spreads this over worker
 * threads and gathers the rows in walk order. Cells and columns are matched by position alone, so
 * makeColumns and FileFacts::row() have to change together.
 */
#include "host/field_items.h"
#include "host/record_index.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "host/content_hash.h"
#include "host/item_catalogue.h"
#include "host/item_values.h"
#include "host/leads.h"
#include "host/microvolt_scale.h"
#include "host/ordered_workers.h"
#include "host/record_file.h"
#include "host/record_probe.h"
#include "host/signal_quality.h"

namespace ecgplug::host {

namespace {


// The header-group items, in code order, once per code.
std::vector<std::uint16_t> headerGroupCodes() {
    // Only neighbours are compared, so this relies on the catalogue keeping a code's entries
    // together: A, A, B gives A, B, but A, B, A would give A twice and so two columns of one name.
    std::vector<std::uint16_t> codes;
    for (const ItemDescription& item : itemCatalogue())
        if (item.indexing == Indexing::HeaderGroup && (codes.empty() || codes.back() != item.code))
            codes.push_back(item.code);
    return codes;
}

const std::vector<std::uint16_t>& groupCodes() {
    // Built on the first call; the language makes other threads that arrive meanwhile wait for it.
    // The reference stays valid for the rest of the program.
    static const std::vector<std::uint16_t> codes = headerGroupCodes();
    return codes;
}

// The order is a contract with FileFacts::row(): 18 fixed columns, one per header-group code, then
// the eight quality columns.
std::vector<IndexColumn> makeColumns() {
    using K = ColumnKind;
    std::vector<IndexColumn> columns = {
        {"path", K::Text},           {"size", K::Integer},       {"mtime_ns", K::Integer},
        {"sha256", K::Text},         {"status", K::Text},        {"problem", K::Text},
        {"layout", K::Text},         {"checksum", K::Text},      {itemName(kIdItem), K::Text},
        {itemName(kNameItem), K::Text}, {itemName(kDateItem), K::Text}, {itemName(kBeatCountItem), K::Integer},
        {"rr_mean_ms", K::Real},     {"rr_min_ms", K::Integer},  {"rr_max_ms", K::Integer},
        {"rr_sd_ms", K::Real},       {"heart_rate_bpm", K::Real}, {"header_groups", K::Integer}};
    for (const std::uint16_t code : groupCodes()) columns.push_back({itemName(code), K::Integer});
    const IndexColumn quality[] = {{"flat_leads", K::Text},      {"clipped_leads", K::Text},
                                   {"mains_leads", K::Text},     {"wander_leads", K::Text},
                                   {"clipped_samples", K::Integer}, {"mains_uv", K::Real},
                                   {"wander_uv", K::Real},       {"quality_ok", K::Flag}};
    columns.insert(columns.end(), std::begin(quality), std::end(quality));
    return columns;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// What one file gives, before it becomes a row in column order.
struct FileFacts {
    std::string path, size, mtime, sha256, status = "ok", problem, layout, checksum, id, name, date;
    std::string beatCount, rrMean, rrMin, rrMax, rrSd, heartRate, headerGroups;
    std::vector<std::string> groupValues;
    std::string flatLeads, clippedLeads, mainsLeads, wanderLeads, clippedSamples, mainsUv, wanderUv, qualityOk;

    // Since later calls are ignored, the order of the checks in indexFile decides which problem is
    // reported. Cells filled before the failure stay in the row.
    void fail(const char* verdict, std::string why) {
        if (status != "ok") return;  // the first problem is the row's
        status = verdict;
        problem = std::move(why);
    }

    IndexRow row() const {
        IndexRow values = {path,    size,   mtime,    sha256, status, problem, layout, checksum, id,
                           name,    date,   beatCount, rrMean, rrMin,  rrMax,   rrSd,   heartRate, headerGroups};
        // A file that fails early has no groupValues, so the gaps are padded with "". Without this
        // the quality cells would slide into the group columns, and the row would fail the length
        // test that lets a later run keep it.
        for (std::size_t i = 0; i < groupCodes().size(); ++i)
            values.push_back(i < groupValues.size() ? groupValues[i] : std::string());
        for (const std::string* value : {&flatLeads, &clippedLeads, &mainsLeads, &wanderLeads, &clippedSamples,
                                         &mainsUv, &wanderUv, &qualityOk})
            values.push_back(*value);
        return values;
    }
};

std::string itemText(HostRecord& record, std::uint16_t code, Layout layout) {
    // An item that the layout lacks, a null read and a value that is not a string all give an
    // empty cell, not a problem.
    const ItemDescription* item = findReadItem(code, layout);
    if (item == nullptr) return {};
    const nlohmann::json value = readItemJson(record, *item);
    if (value.is_null() || !value["value"].is_string()) return {};
    std::string text = value["value"].get<std::string>();
    // Fixed-width fields come padded with spaces.
    text.erase(0, text.find_first_not_of(' '));
    // For an all-blank field the line above has already emptied the text; here npos + 1 wraps to
    // 0, and erasing from 0 in an empty string does nothing.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Item 3719: the first beat's time, then the signed distances to each next, in ms.
void addRhythm(HostRecord& record, FileFacts& facts) {
    const auto count = readItem(record, kBeatCountItem);
    if (!count || count->size() < 2) return;
    // The count is little-endian: bytes 0x0C 0x00 give 12 beats. It is recorded even when too few
    // beats follow to form an interval.
    const int beats = (*count)[0] | (*count)[1] << 8;
    facts.beatCount = std::to_string(beats);
    const auto times = readItem(record, kBeatTimesItem);
    if (beats < 2 || !times) return;
    std::vector<int> intervals;
    // Starting at byte 2 skips the first beat's time. N beats have N - 1 intervals, so 3 beats
    // read offsets 2 and 4 and ignore further slots; a table shorter than the count ends the loop
    // early, and an odd last byte is not read.
    for (std::size_t i = 2; i + 1 < times->size() && intervals.size() + 1 < static_cast<std::size_t>(beats); i += 2) {
        std::int16_t step = 0;
        std::memcpy(&step, times->data() + i, sizeof step);
        intervals.push_back(step);
    }
    if (intervals.empty()) return;
    double sum = 0.0, squares = 0.0;
    int lowest = intervals.front(), highest = intervals.front();
    for (const int interval : intervals) {
        sum += interval;
        squares += static_cast<double>(interval) * interval;
        lowest = std::min(lowest, interval);
        highest = std::max(highest, interval);
    }
    const double n = static_cast<double>(intervals.size());
    const double mean = sum / n;
    facts.rrMean = fixed(mean, 1);
    facts.rrMin = std::to_string(lowest);
    facts.rrMax = std::to_string(highest);
    // Sample deviation from running sums: 800, 820 and 810 ms give mean 810 and squares 1968500,
    // so (1968500 - 1968300) / 2 = 100 and the cell is "10.0". The max keeps a tiny negative
    // rounding error from making sqrt return NaN; a single interval gives 0.0.
    facts.rrSd = fixed(n > 1 ? std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1))) : 0.0, 1);
    // The distances are signed, so the mean can be zero or negative; the rate is then left empty.
    // A mean of 810 ms gives "74.1".
    if (mean > 0) facts.heartRate = fixed(60000.0 / mean, 1);
}

// Fills one cell per group code with the first group's value, and counts groups as the largest
// number of non-null entries in one item, not the sum: items with 3 and 2 entries present give 3.
void addHeaderGroups(HostRecord& record, Layout layout, FileFacts& facts) {
    int groups = 0;
    for (const std::uint16_t code : groupCodes()) {
        const ItemDescription* item = findReadItem(code, layout);
        std::string first;
        if (item != nullptr) {
            const nlohmann::json value = readItemJson(record, *item);
            if (!value.is_null() && value["value"].is_array()) {
                const nlohmann::json& each = value["value"];
                int present = 0;
                for (const nlohmann::json& group : each)
                    if (!group.is_null()) ++present;
                groups = std::max(groups, present);
                if (!each.empty() && each[0].is_number_integer()) first = std::to_string(each[0].get<long long>());
            }
        }
        // Pushed even when the item is absent or its first group is null or not an integer,
        // because row() pairs groupValues with groupCodes() by index.
        facts.groupValues.push_back(first);
    }
    facts.headerGroups = std::to_string(groups);
}

void addQuality(const LeadSamples& leads, FileFacts& facts) {
    // The result is indexed by lead number, not by place in the reading order, which is why the
    // loop below looks each lead up.
    const std::vector<LeadQuality> found = leadQuality(leads, kRhythmMicrovoltsPerUnit);
    const auto append = [](std::string& list, int lead) {
        if (!list.empty()) list += ' ';
        list += kWaveBlockLeadNames[static_cast<std::size_t>(lead)];
    };
    int clipped = 0;
    double mains = 0.0, wander = 0.0;
    bool ok = true;
    // In reading order, as people list leads.
    for (const int lead : kReadingOrder) {
        const LeadQuality& quality = found[static_cast<std::size_t>(lead)];
        if (quality.flat) append(facts.flatLeads, lead);
        if (quality.clipped) append(facts.clippedLeads, lead);
        if (quality.mains) append(facts.mainsLeads, lead);
        if (quality.wander) append(facts.wanderLeads, lead);
        clipped += quality.clippedSamples;
        // The maxima cover unflagged leads too, so mains_uv and wander_uv can be above zero while
        // quality_ok is true.
        mains = std::max(mains, quality.mainsMicrovolts);
        wander = std::max(wander, quality.wanderMicrovolts);
        ok = ok && !(quality.flat || quality.clipped || quality.mains || quality.wander);
    }
    facts.clippedSamples = std::to_string(clipped);
    facts.mainsUv = fixed(mains, 1);
    facts.wanderUv = fixed(wander, 1);
    facts.qualityOk = ok ? "true" : "false";
}

// Size and modification time; false (with `problem`) when the file cannot be asked.
bool statFile(const std::string& path, FileFacts& facts, std::string& problem) {
    // The error_code overloads report failures without throwing, so one bad path becomes a row and
    // does not end the run.
    std::error_code failed;
    const auto status = std::filesystem::status(path, failed);
    if (failed) {
        problem = failed == std::errc::no_such_file_or_directory ? "no such file" : failed.message();
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        problem = "is a directory";
        return false;
    }
    const auto written = std::filesystem::last_write_time(path, failed);
    if (!failed) {
        // The epoch of file_clock depends on the platform; converting to the system clock makes
        // mtime_ns count from the Unix epoch. If the time cannot be read, the cell stays empty and
        // the file is still indexed.
        const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
        facts.mtime = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    }
    // Only a regular file has a dependable size here. indexFile replaces it with the byte count of
    // the load once that succeeds.
    if (std::filesystem::is_regular_file(status)) {
        const auto bytes = std::filesystem::file_size(path, failed);
        if (!failed) facts.size = std::to_string(bytes);
    }
    return true;
}

// The row of a file, or the previous one when the file has not changed.
IndexRow indexFile(const WalkedPath& walked, HostRecord& record, const IndexRow* previous, bool& kept) {
    kept = false;
    FileFacts facts;
    facts.path = walked.path;
    if (!walked.problem.empty()) {
        facts.fail("unreadable", walked.problem);
        return facts.row();
    }
    std::string problem;
    // Done before loading, so that a file which can be asked but not loaded still shows its time
    // and, if regular, its size.
    if (!statFile(walked.path, facts, problem)) {
        facts.fail("unreadable", problem);
        return facts.row();
    }
    LoadFailure failure;
    const auto file = loadRecordFile(walked.path, record, failure);
    if (!file) {
        facts.fail(failure.notARecord ? "damaged" : "unreadable", failure.message);
        return facts.row();
    }
    facts.size = std::to_string(file->fileBytes);
    facts.sha256 = sha256Hex(file->original);
    static const std::size_t kSize = indexColumn("size"), kTime = indexColumn("mtime_ns"), kHash = indexColumn("sha256");
    // The length test comes first because the others index into the row; it also rejects rows made
    // with another number of columns. The path was matched by buildIndex's lookup. The file has
    // been read and hashed by now, so keeping a row saves only the probing and decoding. Status is
    // not compared, so a damaged row is kept as well.
    if (previous != nullptr && previous->size() == indexColumns().size() && (*previous)[kSize] == facts.size &&
        (*previous)[kTime] == facts.mtime && (*previous)[kHash] == facts.sha256) {
        kept = true;
        return *previous;
    }
    const RecordProbe probe = probeRecord(record, file->fileBytes);
    if (probe.layout != Layout::Neither) facts.layout = layoutName(probe.layout);
    // Layout and checksum are set before the problem test, so a truncated record still shows its
    // layout. Without both checksums the cell stays empty.
    if (probe.storedChecksum && probe.recomputedChecksum) facts.checksum = checksumDiffers(probe) ? "differs" : "ok";
    if (const auto found = recordProblem(probe)) {
        facts.fail("damaged", *found);
        return facts.row();
    }
    facts.id = itemText(record, kIdItem, probe.layout);
    facts.name = itemText(record, kNameItem, probe.layout);
    if (const ItemDescription* date = findReadItem(kDateItem, probe.layout)) {
        const nlohmann::json value = readItemJson(record, *date);
        if (!value.is_null() && value["value"].is_string()) facts.date = value["value"].get<std::string>();
    }
    addRhythm(record, facts);
    addHeaderGroups(record, probe.layout, facts);
    LeadSamples leads;
    // The leads are read only once decoding has succeeded. On failure the quality cells stay
    // empty, while identity, rhythm and groups remain.
    if (!decodeWaveforms(record) || !readLeads(record, false, leads)) {
        facts.fail("damaged", "waveforms do not decode");
    } else {
        addQuality(leads, facts);
    }
    // Comes last, so a record with both faults reports the waveforms; its checksum cell says
    // "differs" all the same.
    if (checksumDiffers(probe)) facts.fail("damaged", checksumProblem(probe));
    return facts.row();
}

}  // namespace

std::span<const IndexColumn> indexColumns() {
    // Callers hold spans into this vector, so it must never change after it is built.
    static const std::vector<IndexColumn> columns = makeColumns();
    return columns;
}

std::size_t indexColumn(std::string_view name) {
    const auto columns = indexColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return columns.size();
}

IndexRow indexRecordFile(const WalkedPath& walked, HostRecord& record) {
    bool kept = false;
    return indexFile(walked, record, nullptr, kept);
}

IndexRun buildIndex(const std::vector<WalkedPath>& walked, unsigned jobs, const PreviousIndex& previous,
                    const std::function<void(std::size_t, std::size_t)>& progress) {
    struct Done {
        IndexRow row;
        bool kept = false;
    };
    IndexRun run;
    run.rows.reserve(walked.size());
    // The first callback only reads `walked` and `previous` and returns its result in a Done.
    // `run` is changed only in the second, which appends and so depends on being called in index
    // order.
    runInOrder<Done>(
        walked.size(), jobs,
        [&](std::size_t index, HostRecord& record) {
            const auto before = previous.find(walked[index].path);
            Done done;
            done.row = indexFile(walked[index], record, before == previous.end() ? nullptr : &before->second,
                                 done.kept);
            return done;
        },
        [&](std::size_t index, Done& done) {
            run.kept += done.kept ? 1 : 0;
            run.rows.push_back(std::move(done.row));
            if (progress) progress(index + 1, walked.size());
        });
    return run;
}

}  // namespace ecgplug::host
