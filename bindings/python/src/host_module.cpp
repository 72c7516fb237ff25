// ecgplug._host: one record held as a host holds it (a RecordContext with room
// to grow, and its WaveBlock), reached only through the release library's two
// exports and the WaveBlock layout of include/ecgplug.h.
//
//   Python bytes -> RecordContext -> efGetData / efSetData (items)
//                                 -> item 3836 (GIL released) -> WaveBlock
//                                 -> one numpy array per call, scaled on the way
//
// Opening a record (the file read, the probe, the damage check) and the
// default signal (the decode and the fill) each release the GIL once: a
// Python thread hands the GIL over twice per record, and every hand-over
// to a waiting thread costs tens of microseconds when eight threads contend.
//
// Calls on one record are serialised by its own mutex (the library must not see
// two calls on one context at once); different records decode on different
// threads in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ecgplug.h"
#include "host/item_catalogue.h"
#include "host/item_values.h"
#include "host/lead_selection.h"
#include "host/record_edit.h"
#include "host/record_file.h"
#include "host/record_frame.h"
#include "host/record_probe.h"
#include "host/text_encoding.h"
#include "gil_release.h"
#include "wave_block_pool.h"

namespace py = pybind11;
namespace host = ecgplug::host;

namespace {

using ecgplug_python::GilFree;
using ecgplug_python::kWaveBlockCells;
using ecgplug_python::WaveBlockPool;

// The variable text holds at most 255 bytes; one more for the terminator.
constexpr std::int32_t kVariableTextBuffer = 256;
constexpr std::uint16_t kVariableTextItem = ECGPLUG_ITEM_VARIABLE_TEXT;
constexpr std::uint16_t kRhythmScaleItem = 3722;  // microvolts per decoded rhythm unit (a float)

// Where samples go: the first cell and the steps, in samples, from one row
// and from one column to the next (any numpy layout: column-major, row-major,
// a view with gaps).
struct Target {
    void* first = nullptr;
    std::ptrdiff_t rowStep = 1;
    std::ptrdiff_t columnStep = 0;
};

// The caller's array as a target for `shape`: writeable, aligned, of `item`
// bytes per sample and steps that keep every cell inside it. The element type
// itself is checked where the array is handed in (ecgplug._record).
Target targetOf(py::array& out, const std::vector<py::ssize_t>& shape, py::ssize_t item) {
    if (out.ndim() != static_cast<py::ssize_t>(shape.size()))
        throw py::value_error("out has " + std::to_string(out.ndim()) + " dimensions, not " +
                              std::to_string(shape.size()));
    for (std::size_t at = 0; at < shape.size(); ++at)
        if (out.shape(static_cast<py::ssize_t>(at)) != shape[at]) throw py::value_error("out has the wrong shape");
    if (out.itemsize() != item) throw py::value_error("out has the wrong element size");
    if (!out.writeable()) throw py::value_error("out is read-only");
    if (reinterpret_cast<std::uintptr_t>(out.data()) % static_cast<std::uintptr_t>(item) != 0)
        throw py::value_error("out is not aligned");
    for (py::ssize_t at = 0; at < out.ndim(); ++at)
        if (out.strides(at) % item != 0) throw py::value_error("out's strides are not whole elements");
    Target target;
    target.first = out.mutable_data();
    const std::size_t last = shape.size() - 1;
    target.rowStep = out.strides(static_cast<py::ssize_t>(last - 1)) / item;
    target.columnStep = out.strides(static_cast<py::ssize_t>(last)) / item;
    return target;
}

// A new int16 (`raw`) or float64 array, uninitialised: every cell is filled.
py::array newArray(bool raw, const std::vector<py::ssize_t>& shape, const std::vector<py::ssize_t>& strides) {
    return raw ? py::array(py::dtype::of<std::int16_t>(), shape, strides)
               : py::array(py::dtype::of<double>(), shape, strides);
}

// WaveBlock positions of the columns signal() gives by default: all twelve leads in reading order.
const std::vector<int>& readingOrder() {
    static const std::vector<int> positions = [] {
        std::string error;
        return host::selectLeads("", error).value_or(std::vector<int>{});
    }();
    return positions;
}

struct WaveDirEntry {
    std::int32_t byteLength;  // bytes
    std::int32_t offset;      // bytes from the start of the WaveBlock
};

class Host {
public:
    explicit Host(const py::buffer& source) {
        const py::buffer_info info = source.request();
        const auto bytes = static_cast<std::size_t>(info.size) * static_cast<std::size_t>(info.itemsize);
        const std::uint8_t* first = checkedBytes(info);
        file_.original.assign(first, first + bytes);
        file_.fileBytes = static_cast<std::int64_t>(bytes);
        host::placeRecord(record_, file_.original);
    }

    // Reads a record file as the tool reads it. OSError (FileNotFoundError,
    // IsADirectoryError, ...) for a file that cannot be read, ValueError for one
    // that cannot be a record. The GIL stays held: a record file is at most
    // 64 KB, and under contention each hand-over of the GIL costs threads more
    // than such a read.
    static Host fromFile(const std::string& path) {
        Host made;
        host::LoadFailure failure;
        auto loaded = host::loadRecordFile(path, made.record_, failure);
        if (!loaded) raiseLoadFailure(path, failure);
        made.file_ = std::move(*loaded);
        return made;
    }

    Host(Host&& other) noexcept
        : record_(std::move(other.record_)), file_(std::move(other.file_)), waveBlock_(std::move(other.waveBlock_)),
          decoded_(other.decoded_), refused_(other.refused_), damaged_(other.damaged_),
          microvolts_(other.microvolts_) {}

    Host(const Host& other) {
        std::lock_guard lock(other.mutex_);
        record_.context = other.record_.context;
        file_ = other.file_;
        refused_ = other.refused_;
        damaged_ = other.damaged_;
        pointWaveBlock();
    }

    // What a host checks before it trusts a record, in one call, as the tool
    // checks it: validity (item 5000, which also removes "HDR" prefixes), the
    // layout, and the problem that makes the bytes no whole record (or None).
    // Notes what the source held around the record, which a save keeps. The
    // checksum is left to checksum_ok(), asked when it is needed.
    //
    // Bytes the probe finds of neither layout stay so: every later call would
    // remove one more stacked "HDR" prefix and might answer otherwise, so the
    // library is not asked again and the bytes are kept as they came.
    py::tuple probe() {
        std::lock_guard lock(mutex_);
        const Probed found = probeLocked();
        return py::make_tuple(found.valid, layoutName(found.layout),
                              found.problem ? py::object(py::str(*found.problem)) : py::object(py::none()));
    }

    // A record from bytes (any contiguous buffer), probed as probe() probes it and
    // its damage known, with the GIL released once: (host, trouble), trouble as
    // troubleOf() gives it. An immutable bytes object is copied without the GIL;
    // any other buffer under it, so that no Python thread changes it half-copied.
    static py::tuple openBytes(const py::object& source) {
        if (PyBytes_CheckExact(source.ptr())) {  // the common case, without the buffer protocol's bookkeeping
            const auto* first = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(source.ptr()));
            return openCopied(first, static_cast<std::size_t>(PyBytes_GET_SIZE(source.ptr())), true);
        }
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(source).request();
        const auto bytes = static_cast<std::size_t>(info.size) * static_cast<std::size_t>(info.itemsize);
        return openCopied(checkedBytes(info), bytes, false);
    }

    // A record file read, probed and checked for damage with the GIL released
    // once: (host, trouble). Errors as from_file raises them.
    static py::tuple openFile(const std::string& path) {
        Host made;
        host::LoadFailure failure;
        std::optional<host::LoadedFile> loaded;
        Probed found;
        {
            GilFree free;
            loaded = host::loadRecordFile(path, made.record_, failure);
            if (loaded) {
                made.file_ = std::move(*loaded);
                found = made.openLocked();
            }
        }
        if (!loaded) raiseLoadFailure(path, failure);
        py::object trouble = troubleOf(found, made.damaged_);
        return py::make_tuple(std::move(made), trouble);
    }

    // Whether the stored checksum equals the one item 5001 computes, on a copy.
    bool checksumOk() const {
        std::lock_guard lock(mutex_);
        return checksumOkLocked();
    }

    // Whether the stored checksum disagreed with the bytes as they came, before
    // any edit recomputed it: known from the first edit on, asked once.
    bool damagedWhenRead() {
        std::lock_guard lock(mutex_);
        return damagedLocked();
    }

    // For a record rebuilt from bytes another Record saved: the damage that one knew.
    void noteDamage(bool damaged) {
        std::lock_guard lock(mutex_);
        damaged_ = damaged;
    }

    // The bytes as given or read, before any call of the library shifted them.
    py::bytes original() const {
        std::lock_guard lock(mutex_);
        return py::bytes(reinterpret_cast<const char*>(file_.original.data()), file_.original.size());
    }

    // Item 5000: 1 when the record has either layout (removes an "HDR" prefix).
    bool valid() {
        std::lock_guard lock(mutex_);
        return !refused_ && host::isValidRecord(record_);
    }

    // "Compact", "Extended", or None: the catalogue that serves the record.
    py::object layout() {
        std::lock_guard lock(mutex_);
        return layoutName(refused_ ? host::Layout::Neither : host::recordLayout(record_));
    }

    // The library's size answer for `code` (0: the item does not answer).
    std::int32_t size(std::uint16_t code, std::int32_t index, bool forWrite) {
        std::lock_guard lock(mutex_);
        if (refused_) return 0;
        return (forWrite ? efSetData : efGetData)(context(), code, index, nullptr, 0);
    }

    // A size query, then a read with a buffer of that size; nothing when either
    // answers 0. The variable text reads into 256 bytes: its size answer leaves
    // no room for the terminator.
    std::optional<py::bytes> read(std::uint16_t code, std::int32_t index) {
        std::vector<char> buffer;
        {
            std::lock_guard lock(mutex_);
            if (refused_) return std::nullopt;
            std::int32_t size = efGetData(context(), code, index, nullptr, 0);
            if (code == kVariableTextItem && size >= 0) size = kVariableTextBuffer;
            if (size <= 0) return std::nullopt;
            buffer.assign(static_cast<std::size_t>(size), 0);
            if (efGetData(context(), code, index, buffer.data(), size) <= 0) return std::nullopt;
        }
        return py::bytes(buffer.data(), buffer.size());
    }

    // Writes item `code` from `text` as the tool's `set` does: the value checked
    // against the item's write form, stored, the checksum recomputed, the record
    // still of a layout. None when stored; otherwise why not (the record then
    // stays as it was).
    std::optional<std::string> set(std::uint16_t code, const std::string& text) {
        std::lock_guard lock(mutex_);
        if (refused_) return std::string("not a record of either layout; nothing written");
        damagedLocked();
        const host::Layout layout = host::recordLayout(record_);
        std::string error;
        const host::ItemDescription* item = host::writableItem(std::to_string(code), layout, error);
        if (item == nullptr) return error;
        const auto bytes = host::writeBytesFromText(*item, text, error);
        if (!bytes) return "item " + host::itemLabel(code) + ": " + error;
        const std::vector<std::uint8_t> before = record_.context;
        if (!host::applyEdit(record_, *item, *bytes, error)) {
            record_.context = before;
            return error + "; record not changed";
        }
        decoded_ = false;
        return std::nullopt;
    }

    // Item 5001: recompute the stored checksum.
    bool updateChecksum() {
        std::lock_guard lock(mutex_);
        if (refused_) return false;
        damagedLocked();
        return host::updateChecksum(record_);
    }

    // The recordLength bytes the host holds (the record may have grown).
    py::bytes held() {
        std::lock_guard lock(mutex_);
        const auto bytes = host::heldBytes(record_);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // What a save writes: the record's first totalLength bytes between whatever
    // the source held around them ("HDR" prefixes the library removed in
    // memory, bytes behind the record).
    py::bytes toBytes() const {
        std::lock_guard lock(mutex_);
        const std::vector<std::uint8_t> bytes = refused_ ? file_.original : host::fileToSave(record_, file_);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Saves as the host layer saves: the checksum recomputed, the file whole or
    // not at all, a numbered backup of a replaced file, no file that is not a
    // record replaced without `force`. None when saved; otherwise (kind,
    // message, errno), kind "usage" or "file".
    std::optional<py::tuple> save(const std::string& path, bool force, bool backup) {
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard lock(mutex_);
            if (refused_ || !host::isValidRecord(record_))
                return py::make_tuple("record", "not a record of either layout; nothing saved", 0);
            damagedLocked();
            if (!host::updateChecksum(record_))
                return py::make_tuple("record", "the library could not update the checksum", 0);
            bytes = host::fileToSave(record_, file_);
        }
        host::SaveFailure failure;
        std::string backupName;
        if (host::saveRecordAs(path, bytes, backup, force, failure, backupName)) return std::nullopt;
        return py::make_tuple(failure.fault == host::Fault::usage ? "usage" : "file", failure.message,
                              failure.errorNumber);
    }

    // Decodes (once per record state) with the GIL released; false when the
    // waveforms do not decode.
    bool decode(bool again) {
        GilFree free;
        std::lock_guard lock(mutex_);
        if (again) decoded_ = false;
        return decodeLocked();
    }

    // For a caller that has released the GIL: decodes into `block` (a WaveBlock
    // of the caller's, ECGPLUG_WAVEBLOCK_SIZE bytes) and fills `out` from it,
    // leaving this record as it was. The decode runs on `copy` (the caller's
    // scratch), a copy of the context taken under the lock: the same record
    // may stand several times in one batch, and its decodes need not wait for
    // each other. (Every call removes an "HDR" prefix, which the probe of a new
    // Record has done already: the decode of the copy reads the same record.)
    std::string decodeInto(std::int16_t* block, std::vector<std::uint8_t>& copy, const std::vector<int>& leads,
                           bool raw, double scale, const Target& out) const {
        if (!decodeOnly(block, copy)) return "the waveforms do not decode";
        return fillFrom(block, false, leads, 0, ECGPLUG_WAVE_RHYTHM_SAMPLES, raw, scale, out);
    }

    // Item 3836 as decodeInto runs it, nothing filled; false when the
    // waveforms do not decode.
    bool decodeOnly(std::int16_t* block, std::vector<std::uint8_t>& copy) const {
        {
            std::lock_guard lock(mutex_);
            if (refused_) return false;
            copy.assign(record_.context.begin(), record_.context.end());
        }
        std::memcpy(copy.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
        return efGetData(reinterpret_cast<RecordContext*>(copy.data()), ECGPLUG_ITEM_DECODE, 0, block,
                         ECGPLUG_WAVEBLOCK_SIZE) == ECGPLUG_WAVEBLOCK_SIZE;
    }

    // Decoded samples as an array of (stop - start) rows and one column per
    // entry of `leads` (WaveBlock positions), scaled by `scale` (or raw int16
    // when `raw`). `reference`: the 600-sample reference beats instead of the
    // rhythm. Into `out` when given (any layout of that shape), otherwise into
    // a new column-major array (each lead contiguous), made first. A decode
    // and the fill after it run without the GIL, in one release.
    py::array samples(bool reference, const std::vector<int>& leads, std::int64_t start, std::int64_t stop,
                      bool raw, double scale, std::optional<py::array> out) {
        const auto rows = static_cast<py::ssize_t>(stop - start);
        const auto columns = static_cast<py::ssize_t>(leads.size());
        const py::ssize_t item = raw ? 2 : 8;
        py::array result = out ? *out : newArray(raw, {rows, columns}, {item, item * rows});
        const Target target = targetOf(result, {rows, columns}, item);
        std::string failure;
        const auto fillDecoded = [&] {
            std::lock_guard lock(mutex_);
            failure = decodeLocked() ? fill(reference, leads, start, stop, raw, scale, target)
                                     : "the waveforms do not decode";
        };
        if (isDecoded()) {
            // A fill alone (about 3 us for 5000 x 12 int16, 9 us for float64)
            // takes less than handing the GIL to another thread and back: with
            // 8 threads the hand-overs made such calls three times slower.
            fillDecoded();
        } else {
            GilFree free;
            fillDecoded();
        }
        if (!failure.empty()) throw std::runtime_error(failure);
        return result;
    }

    // The rhythm as signal() gives it by default: float64, all twelve leads in
    // reading order, in microvolts times `unit`; into `out` when it fits
    // (float64, 5000 x 12, writeable, any layout), otherwise into a new
    // column-major array. The decode (once per record state) and the fill run
    // in one release of the GIL. None when anything stands in the way (bytes of
    // neither layout, damage the caller refuses, no scale, an `out` that does not
    // fit, waveforms that do not decode): the caller's general path then says why.
    py::object rhythm(const py::object& out, double unit, bool refuseDamage) {
        const auto rows = static_cast<py::ssize_t>(ECGPLUG_WAVE_RHYTHM_SAMPLES);
        const auto columns = static_cast<py::ssize_t>(readingOrder().size());
        const py::ssize_t item = sizeof(double);
        if (columns != ECGPLUG_WAVE_LEADS) return py::none();  // no reading order: the general path says why
        if (!out.is_none() && !py::isinstance<py::array>(out)) return py::none();
        // (A default py::array would be an empty array made for nothing.)
        py::array result = out.is_none() ? newArray(false, {rows, columns}, {item, item * rows})
                                         : py::reinterpret_borrow<py::array>(out);
        if (!out.is_none() && !result.dtype().equal(py::dtype::of<double>())) return py::none();
        const std::optional<Target> target = fittingTarget(result, rows, columns, item);
        if (!target) return py::none();
        bool filled = false;
        {
            GilFree free;
            std::lock_guard lock(mutex_);
            double microvolts = 0;
            filled = !refused_ && !(refuseDamage && damagedLocked()) && microvoltsLocked(microvolts) &&
                     decodeLocked() &&
                     fill(false, readingOrder(), 0, rows, false, microvolts * 1.0 * unit, *target).empty();
        }
        if (!filled) return py::none();
        return result;
    }

private:
    Host() = default;

    // What the probe found: item 5000, the layout, and why the bytes are no whole record.
    struct Probed {
        bool valid = false;
        host::Layout layout = host::Layout::Neither;
        std::optional<std::string> problem;
    };

    // Item 5000 (which also removes "HDR" prefixes), the layout, the problem;
    // notes what the source held around the record, which a save keeps.
    Probed probeLocked() {
        const host::RecordProbe found = host::probeRecord(record_, file_.fileBytes, false);
        file_.prefixBytes = found.valid ? host::removedPrefixBytes(file_.original, host::heldBytes(record_)) : 0;
        file_.recordBytes = found.totalLength && found.valid ? *found.totalLength : file_.original.size();
        refused_ = !found.valid;
        if (refused_) host::placeRecord(record_, file_.original);
        return {found.valid, found.layout, host::recordProblem(found)};
    }

    // openBytes on `bytes` bytes at `first`, copied without the GIL when `immutable`.
    static py::tuple openCopied(const std::uint8_t* first, std::size_t bytes, bool immutable) {
        if (bytes > static_cast<std::size_t>(host::kLargestRecordFile)) throw py::value_error(tooLarge(bytes));
        Host made;
        if (!immutable) made.file_.original.assign(first, first + bytes);
        Probed found;
        {
            GilFree free;
            if (immutable) made.file_.original.assign(first, first + bytes);
            made.file_.fileBytes = static_cast<std::int64_t>(bytes);
            host::placeRecord(made.record_, made.file_.original);
            found = made.openLocked();
        }
        py::object trouble = troubleOf(found, made.damaged_);
        return py::make_tuple(std::move(made), trouble);
    }

    static std::string tooLarge(std::size_t bytes) {
        return "too large to be a record (" + std::to_string(bytes) + " bytes, at most " +
               std::to_string(host::kLargestRecordFile) + ")";
    }

    // The probe and, for a record of a layout, whether it came damaged: what a
    // new Record asks before it is handed out. The Host is not shared yet.
    Probed openLocked() {
        Probed found = probeLocked();
        if (found.valid) damagedLocked();
        return found;
    }

    // None for a whole, intact record of a layout (the common case), otherwise
    // (valid, problem or None, damaged) for the caller's error or warning.
    static py::object troubleOf(const Probed& found, const std::optional<bool>& damaged) {
        const bool wasDamaged = damaged.value_or(false);
        if (found.valid && !found.problem && !wasDamaged) return py::none();
        return py::make_tuple(found.valid, found.problem ? py::object(py::str(*found.problem)) : py::object(py::none()),
                              wasDamaged);
    }

    [[noreturn]] static void raiseLoadFailure(const std::string& path, const host::LoadFailure& failure) {
        if (failure.errorNumber != 0 && !failure.notARecord) {
            errno = failure.errorNumber;
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
            throw py::error_already_set();
        }
        throw py::value_error(failure.message);  // the caller names the file (its name need not be UTF-8)
    }

    // The buffer's first byte, once it is known to be one contiguous record's worth.
    static const std::uint8_t* checkedBytes(const py::buffer_info& info) {
        const auto bytes = static_cast<std::size_t>(info.size) * static_cast<std::size_t>(info.itemsize);
        if (!isContiguous(info)) throw py::value_error("the record bytes must be one contiguous buffer");
        if (bytes > static_cast<std::size_t>(host::kLargestRecordFile)) throw py::value_error(tooLarge(bytes));
        return static_cast<const std::uint8_t*>(info.ptr);
    }

    // Item 3722, microvolts per decoded rhythm unit: a constant, asked once.
    bool microvoltsLocked(double& microvolts) {
        if (!microvolts_) {
            const std::int32_t size = efGetData(context(), kRhythmScaleItem, 0, nullptr, 0);
            if (size < static_cast<std::int32_t>(sizeof(float))) return false;
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
            if (efGetData(context(), kRhythmScaleItem, 0, buffer.data(), size) <= 0) return false;
            float stated = 0;
            std::memcpy(&stated, buffer.data(), sizeof stated);  // little-endian, as both targets are
            microvolts_ = stated;
        }
        microvolts = *microvolts_;
        return true;
    }

    // `out` as a target of rows x columns samples of `item` bytes, or nothing
    // when it does not fit (targetOf says why, on the general path).
    static std::optional<Target> fittingTarget(py::array& out, py::ssize_t rows, py::ssize_t columns,
                                               py::ssize_t item) {
        if (out.ndim() != 2 || out.shape(0) != rows || out.shape(1) != columns || out.itemsize() != item ||
            !out.writeable() || reinterpret_cast<std::uintptr_t>(out.data()) % static_cast<std::uintptr_t>(item) != 0 ||
            out.strides(0) % item != 0 || out.strides(1) % item != 0)
            return std::nullopt;
        Target target;
        target.first = out.mutable_data();
        target.rowStep = out.strides(0) / item;
        target.columnStep = out.strides(1) / item;
        return target;
    }

    static py::object layoutName(host::Layout layout) {
        if (layout == host::Layout::Neither) return py::none();
        return py::str(host::layoutName(layout));
    }

    bool isDecoded() const {
        std::lock_guard lock(mutex_);
        return decoded_;
    }

    static bool isContiguous(const py::buffer_info& info) {
        py::ssize_t expected = info.itemsize;
        for (py::ssize_t dim = info.ndim - 1; dim >= 0; --dim) {
            const auto at = static_cast<std::size_t>(dim);
            if (info.shape[at] > 1 && info.strides[at] != expected) return false;
            expected *= info.shape[at];
        }
        return true;
    }

    // The WaveBlock comes from the heap uninitialised: a decode writes its
    // directory and areas, and nothing is read from it before a decode succeeded.
    void pointWaveBlock() {
        decoded_ = false;
        waveBlock_.reset();
        std::uint8_t* none = nullptr;
        std::memcpy(record_.context.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &none, sizeof none);
    }

    RecordContext* context() { return host::contextOf(record_); }

    bool checksumOkLocked() const {
        if (refused_) return false;
        const auto recomputed = host::recomputedChecksum(record_);
        return recomputed && host::storedChecksum(host::heldBytes(record_)) == recomputed;
    }

    bool damagedLocked() {
        if (!damaged_) damaged_ = !refused_ && !checksumOkLocked();
        return *damaged_;
    }

    bool decodeLocked() {
        if (refused_) return false;
        if (decoded_) return true;
        if (!waveBlock_) {
            waveBlock_ = WaveBlockPool::pool().take();
            std::int16_t* block = waveBlock_.get();
            std::memcpy(record_.context.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
        }
        decoded_ = efGetData(context(), ECGPLUG_ITEM_DECODE, 0, waveBlock_.get(), ECGPLUG_WAVEBLOCK_SIZE) ==
                   ECGPLUG_WAVEBLOCK_SIZE;
        return decoded_;
    }

    static WaveDirEntry directoryEntry(const std::int16_t* block, int entry) {
        WaveDirEntry found{};
        std::memcpy(&found, reinterpret_cast<const std::uint8_t*>(block) +
                                sizeof(WaveDirEntry) * static_cast<std::size_t>(entry),
                    sizeof found);
        return found;
    }

    // The area of one lead as the directory gives it; empty when the directory
    // points outside the block or holds fewer samples than asked.
    static const std::int16_t* leadArea(const std::int16_t* block, bool reference, int lead, std::int64_t stop) {
        std::int64_t offset = 0;
        std::int64_t bytes = 0;
        if (reference) {
            const WaveDirEntry entry = directoryEntry(block, 0);
            bytes = entry.byteLength / ECGPLUG_WAVE_LEADS;
            offset = static_cast<std::int64_t>(entry.offset) + bytes * lead;
        } else {
            const WaveDirEntry entry = directoryEntry(block, 1 + lead);
            bytes = entry.byteLength;
            offset = entry.offset;
        }
        if (offset < 0 || offset % 2 != 0 || bytes < stop * 2 || offset + bytes > ECGPLUG_WAVEBLOCK_SIZE)
            return nullptr;
        return block + offset / 2;
    }

    template <typename Sample>
    static Sample converted(std::int16_t sample, double scale) {
        if constexpr (std::is_same_v<Sample, double>) return sample * scale;
        else return sample;
    }

    // Lead after lead; a column whose rows are adjacent (the arrays this module
    // makes) is a contiguous loop the compiler vectorises.
    template <typename Sample>
    static void fillRows(const std::int16_t* const* areas, std::size_t columns, std::size_t rows, double scale,
                         const Target& out) {
        for (std::size_t column = 0; column < columns; ++column) {
            const std::int16_t* lead = areas[column];
            Sample* cell = static_cast<Sample*>(out.first) + static_cast<std::ptrdiff_t>(column) * out.columnStep;
            if (out.rowStep == 1) {
                for (std::size_t row = 0; row < rows; ++row) cell[row] = converted<Sample>(lead[row], scale);
            } else {
                for (std::size_t row = 0; row < rows; ++row)
                    cell[static_cast<std::ptrdiff_t>(row) * out.rowStep] = converted<Sample>(lead[row], scale);
            }
        }
    }

    std::string fill(bool reference, const std::vector<int>& leads, std::int64_t start, std::int64_t stop, bool raw,
                     double scale, const Target& out) const {
        return fillFrom(waveBlock_.get(), reference, leads, start, stop, raw, scale, out);
    }

    static std::string fillFrom(const std::int16_t* block, bool reference, const std::vector<int>& leads,
                                std::int64_t start, std::int64_t stop, bool raw, double scale, const Target& out) {
        std::vector<const std::int16_t*> areas;
        areas.reserve(leads.size());
        for (const int lead : leads) {
            const std::int16_t* area = leadArea(block, reference, lead, stop);
            if (area == nullptr) return "the decoded block does not hold the samples asked for";
            areas.push_back(area + start);
        }
        const auto rows = static_cast<std::size_t>(stop - start);
        if (raw) fillRows<std::int16_t>(areas.data(), areas.size(), rows, 1.0, out);
        else fillRows<double>(areas.data(), areas.size(), rows, scale, out);
        return {};
    }

    mutable std::mutex mutex_;
    // The RecordContext (178 bytes, the record, 255 bytes of room); its
    // WaveBlock comes from the pool, not from the host layer's record.
    host::HostRecord record_;
    host::LoadedFile file_;  // the bytes as given or read: what a save keeps around the record
    // ECGPLUG_WAVEBLOCK_SIZE bytes once a decode is asked, as 16-bit cells: the
    // sample areas begin at even offsets.
    WaveBlockPool::Block waveBlock_;
    bool decoded_ = false;  // the WaveBlock holds the current record's waveforms
    bool refused_ = false;  // the probe found the bytes of neither layout: the library is not asked again
    std::optional<bool> damaged_;  // the stored checksum disagreed before any edit; unknown until asked
    std::optional<double> microvolts_;  // item 3722 once asked
};

// The rhythm of many records into one array of (records, 5000, leads), decoded
// on up to `threads` threads with the GIL released once for all: each thread
// decodes into a WaveBlock of its own and fills the array from it. Into `out`
// when given (any layout of that shape), otherwise into a new array with each
// record's block column-major. Records that do not decode are named in the error.
py::array signalsOf(const std::vector<Host*>& hosts, const std::vector<int>& leads, bool raw,
                    const std::vector<double>& scales, int threads, std::optional<py::array> out) {
    if (scales.size() != hosts.size()) throw py::value_error("one scale per record");
    const auto count = static_cast<py::ssize_t>(hosts.size());
    const auto rows = static_cast<py::ssize_t>(ECGPLUG_WAVE_RHYTHM_SAMPLES);
    const auto columns = static_cast<py::ssize_t>(leads.size());
    const py::ssize_t item = raw ? 2 : 8;
    const std::vector<py::ssize_t> shape = {count, rows, columns};
    py::array result = out ? *out : newArray(raw, shape, {item * rows * columns, item, item * rows});
    const Target first = targetOf(result, shape, item);
    const py::ssize_t recordStep = count > 0 ? result.strides(0) : 0;  // bytes
    auto* base = static_cast<std::uint8_t*>(first.first);
    std::vector<std::string> failures(hosts.size());
    {
        GilFree free;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            WaveBlockPool::Block block = WaveBlockPool::pool().take();
            std::vector<std::uint8_t> copy;
            for (std::size_t at; (at = next.fetch_add(1)) < hosts.size();) {
                Target target = first;
                target.first = base + recordStep * static_cast<py::ssize_t>(at);
                failures[at] = hosts[at]->decodeInto(block.get(), copy, leads, raw, scales[at], target);
            }
        };
        const std::size_t workers = std::min(hosts.size(), static_cast<std::size_t>(std::max(threads, 1)));
        const std::size_t helpers = workers == 0 ? 0 : workers - 1;
        std::vector<std::thread> pool;
        pool.reserve(helpers);
        for (std::size_t helper = 0; helper < helpers; ++helper) pool.emplace_back(work);
        work();
        for (std::thread& thread : pool) thread.join();
    }
    for (std::size_t at = 0; at < failures.size(); ++at)
        if (!failures[at].empty()) throw std::runtime_error("record " + std::to_string(at) + ": " + failures[at]);
    return result;
}

// The calls every read() and default signal() make, as plain C functions:
// pybind11's dispatch costs more than the rest of such a call under the GIL.
// Errors as pybind11 raises them.
PyObject* raised() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

PyObject* openBytesCall(PyObject*, PyObject* record) {
    try {
        return Host::openBytes(py::reinterpret_borrow<py::object>(record)).release().ptr();
    } catch (...) {
        return raised();
    }
}

PyObject* openFileCall(PyObject*, PyObject* path) {
    try {
        if (!PyBytes_Check(path)) throw py::type_error("open_file takes the path as bytes (os.fsencode)");
        return Host::openFile(std::string(PyBytes_AS_STRING(path), static_cast<std::size_t>(PyBytes_GET_SIZE(path))))
            .release()
            .ptr();
    } catch (...) {
        return raised();
    }
}

PyObject* rhythmCall(PyObject* self, PyObject* const* arguments, Py_ssize_t count) {
    try {
        if (count != 3) throw py::type_error("rhythm takes out, unit and refuse_damage");
        Host& host = py::handle(self).cast<Host&>();
        const double unit = PyFloat_AsDouble(arguments[1]);
        if (unit == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        const int refuseDamage = PyObject_IsTrue(arguments[2]);
        if (refuseDamage < 0) throw py::error_already_set();
        return host.rhythm(py::reinterpret_borrow<py::object>(arguments[0]), unit, refuseDamage != 0).release().ptr();
    } catch (...) {
        return raised();
    }
}

}  // namespace

PYBIND11_MODULE(_host, module) {
    module.doc() = "One record held as a host holds it, reached through the library's two exports.";
    module.attr("WAVEBLOCK_LEADS") = ECGPLUG_WAVE_LEADS;
    module.attr("RHYTHM_SAMPLES") = ECGPLUG_WAVE_RHYTHM_SAMPLES;
    module.attr("REFERENCE_SAMPLES") = ECGPLUG_WAVE_REFERENCE_SAMPLES;
    module.attr("SAMPLE_RATE") = ECGPLUG_WAVE_SAMPLE_RATE;
    module.attr("LARGEST_RECORD") = host::kLargestRecordFile;

    py::class_<Host> hostClass(module, "Host", "A RecordContext holding one record and its WaveBlock.");
    hostClass
        .def(py::init<const py::buffer&>(), py::arg("record"),
             "Copies the record bytes into a fresh context with 255 bytes of room.")
        .def_static("from_file", &Host::fromFile, py::arg("path"),
                    "Reads a record file; OSError when it cannot be read, ValueError when "
                    "it cannot be a record.")
        .def("probe", &Host::probe,
             "(valid, layout or None, problem or None): item 5000, the serving catalogue, and why the bytes "
             "are no whole record.")
        .def("layout", &Host::layout, "'Compact', 'Extended' or None: the catalogue that serves the record.")
        .def("checksum_ok", &Host::checksumOk, "The stored checksum against item 5001 on a copy.")
        .def("damaged_when_read", &Host::damagedWhenRead,
             "Whether the stored checksum disagreed with the bytes before any edit recomputed it.")
        .def("note_damage", &Host::noteDamage, py::arg("damaged"),
             "Sets what damaged_when_read answers (a record rebuilt from a saved Record's bytes).")
        .def("original", &Host::original, "The bytes as given or read.")
        .def("copy", [](const Host& host) { return Host(host); }, "An independent copy of the held record.")
        .def("valid", &Host::valid, "Item 5000: True when the record has either layout.")
        .def("size", &Host::size, py::arg("code"), py::arg("index") = 0, py::arg("write") = false,
             "The library's size answer for an item (0 when it does not answer).")
        .def("read", &Host::read, py::arg("code"), py::arg("index") = 0,
             "The bytes an item delivers, or None when it does not answer.")
        .def("set", &Host::set, py::arg("code"), py::arg("text"),
             "Writes an item from its text as the tool's set does; None, or why not (the record unchanged).")
        .def("update_checksum", &Host::updateChecksum, "Item 5001: recompute the stored checksum.")
        .def("held", &Host::held, "The recordLength bytes the context holds.")
        .def("to_bytes", &Host::toBytes, "The bytes a save writes: the record between what the source held "
             "around it.")
        .def("save", &Host::save, py::arg("path"), py::arg("force"), py::arg("backup"),
             "Saves to a file as the tool saves; None, or (kind, message, errno).")
        .def("decode", &Host::decode, py::arg("again") = false,
             "Item 3836 into the WaveBlock (the GIL released), once per record state unless `again`; "
             "False when it fails.")
        .def("samples", &Host::samples, py::arg("reference"), py::arg("leads"), py::arg("start"), py::arg("stop"),
             py::arg("raw"), py::arg("scale"), py::arg("out") = py::none(),
             "Decoded samples, rows from start to stop, one column per WaveBlock lead position; into `out` "
             "(an array of that shape and element size) when given.")
        ;

    // The call every default signal() makes, without pybind11's dispatch.
    static PyMethodDef rhythmMethod = {
        "rhythm", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(rhythmCall)), METH_FASTCALL,
        "rhythm($self, out, unit, refuse_damage, /)\n--\n\n"
        "The whole rhythm, float64, twelve leads in reading order, in microvolts times `unit`, decoded and "
        "filled in one release of the GIL; into `out` when it fits. None when the general path must say why."};
    hostClass.attr("rhythm") = py::reinterpret_steal<py::object>(
        PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(hostClass.ptr()), &rhythmMethod));

    static PyMethodDef openMethods[] = {
        {"open_bytes", openBytesCall, METH_O,
         "open_bytes(record, /)\n--\n\n"
         "(host, trouble): the record (bytes or any contiguous buffer) copied, probed and checked for damage "
         "with the GIL released once; trouble None for a whole, intact record, else (valid, problem or None, "
         "damaged)."},
        {"open_file", openFileCall, METH_O,
         "open_file(path, /)\n--\n\n"
         "(host, trouble) of a record file (its path as bytes) read, probed and checked for damage with the GIL "
         "released once; errors as Host.from_file raises them."},
        {nullptr, nullptr, 0, nullptr}};
    if (PyModule_AddFunctions(module.ptr(), openMethods) != 0) throw py::error_already_set();

    module.def("record_text", [](const py::bytes& bytes) { return host::recordTextToUtf8(std::string(bytes)); },
               py::arg("data"), "Record bytes as text (Windows-1252; an unassigned byte as its own number).");
    module.def("text_bytes", [](const std::string& text) -> std::optional<py::bytes> {
                   const auto bytes = host::utf8ToRecordText(text);
                   if (!bytes) return std::nullopt;
                   return py::bytes(*bytes);
               },
               py::arg("text"), "Text as record bytes, or None for a character the code page lacks.");
    module.def("value_bytes", [](const std::string& form, int width, const std::string& text) -> py::object {
                   std::string error;
                   const auto bytes = host::writeBytesForForm(form, width, text, error);
                   if (!bytes) return py::str(error);
                   return py::bytes(reinterpret_cast<const char*>(bytes->data()), bytes->size());
               },
               py::arg("form"), py::arg("width"), py::arg("text"),
               "The bytes a write form takes for a value's text, as the tool checks it; a str saying why not.");
    module.def("select_leads", [](const std::string& list) -> py::object {
                   std::string error;
                   const auto leads = host::selectLeads(list, error);
                   if (!leads) return py::str(error);
                   return py::cast(*leads);
               },
               py::arg("names"), "WaveBlock positions of comma-separated lead names (any case, the tool's "
               "spellings; all twelve in reading order for ''), or a str saying why not.");

    module.def("seconds_without_gil", [] { return ecgplug_python::secondsWithoutGil; },
               "Seconds the calling thread has spent in this module with the GIL released.");
    module.def("signals", &signalsOf, py::arg("hosts"), py::arg("leads"), py::arg("raw"), py::arg("scales"),
               py::arg("threads"), py::arg("out") = py::none(),
               "The rhythm of many records as one (records, 5000, leads) array, decoded on up to `threads` "
               "threads with the GIL released once; into `out` when given.");
}
