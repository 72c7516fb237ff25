// ecgplug._host: one record held as a host holds it (a RecordContext with room
// to grow, and its WaveBlock), reached only through the release library's two
// exports and the WaveBlock layout of include/ecgplug.h.
//
//   Python bytes -> RecordContext -> efGetData / efSetData (items)
//                                 -> item 3836 (GIL released) -> WaveBlock
//                                 -> one numpy array per call, scaled on the way
//
// Calls on one record are serialised by its own mutex (the library must not see
// two calls on one context at once); different records decode on different
// threads in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ecgplug.h"

namespace py = pybind11;

namespace {

// totalLength is 16 bits; a record file may carry a 128-byte "HDR" prefix.
constexpr std::size_t kLargestRecord = 65535 + 128;
// The variable text holds at most 255 bytes; one more for the terminator.
constexpr std::int32_t kVariableTextBuffer = 256;
constexpr std::uint16_t kVariableTextItem = ECGPLUG_ITEM_VARIABLE_TEXT;

struct WaveDirEntry {
    std::int32_t byteLength;  // bytes
    std::int32_t offset;      // bytes from the start of the WaveBlock
};

class Host {
public:
    explicit Host(const py::buffer& source) {
        const py::buffer_info info = source.request();
        const auto bytes = static_cast<std::size_t>(info.size) * static_cast<std::size_t>(info.itemsize);
        if (!isContiguous(info)) throw py::value_error("the record bytes must be one contiguous buffer");
        if (bytes > kLargestRecord)
            throw py::value_error("too large to be a record (" + std::to_string(bytes) + " bytes, at most " +
                                  std::to_string(kLargestRecord) + ")");
        place(static_cast<const std::uint8_t*>(info.ptr), bytes);
    }

    Host(const Host& other) {
        std::lock_guard lock(other.mutex_);
        context_ = other.context_;
        pointWaveBlock();
    }

    // Item 5000: 1 when the record has either layout (removes an "HDR" prefix).
    bool valid() {
        std::lock_guard lock(mutex_);
        return efGetData(context(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0) == 1;
    }

    // The library's size answer for `code` (0: the item does not answer).
    std::int32_t size(std::uint16_t code, std::int32_t index, bool forWrite) {
        std::lock_guard lock(mutex_);
        return (forWrite ? efSetData : efGetData)(context(), code, index, nullptr, 0);
    }

    // A size query, then a read with a buffer of that size; nothing when either
    // answers 0. The variable text reads into 256 bytes: its size answer leaves
    // no room for the terminator.
    std::optional<py::bytes> read(std::uint16_t code, std::int32_t index) {
        std::vector<char> buffer;
        {
            std::lock_guard lock(mutex_);
            std::int32_t size = efGetData(context(), code, index, nullptr, 0);
            if (code == kVariableTextItem && size >= 0) size = kVariableTextBuffer;
            if (size <= 0) return std::nullopt;
            buffer.assign(static_cast<std::size_t>(size), 0);
            if (efGetData(context(), code, index, buffer.data(), size) <= 0) return std::nullopt;
        }
        return py::bytes(buffer.data(), buffer.size());
    }

    // One write item; the library's answer (0 is its only failure signal).
    std::int32_t write(std::uint16_t code, std::int32_t index, const py::bytes& value) {
        std::string bytes = value;
        std::lock_guard lock(mutex_);
        decoded_ = false;
        return efSetData(context(), code, index, bytes.empty() ? nullptr : bytes.data(),
                         static_cast<std::int32_t>(bytes.size()));
    }

    // Item 5001: recompute the stored checksum.
    bool updateChecksum() {
        std::lock_guard lock(mutex_);
        return efSetData(context(), ECGPLUG_ITEM_CHECKSUM, 0, nullptr, 0) == 1;
    }

    // The recordLength bytes the host holds (the record may have grown).
    py::bytes held() {
        std::lock_guard lock(mutex_);
        const std::size_t length = heldLength();
        return py::bytes(reinterpret_cast<const char*>(context_.data() + ECGPLUG_CTX_RECORD_OFFSET), length);
    }

    // Decodes (once per record state) with the GIL released; false when the
    // waveforms do not decode.
    bool decode() {
        py::gil_scoped_release release;
        std::lock_guard lock(mutex_);
        return decodeLocked();
    }

    // Decoded samples as an array of (stop - start) rows and one column per
    // entry of `leads` (WaveBlock positions), scaled by `scale` (or raw int16
    // when `raw`). `reference`: the 600-sample reference beats instead of the
    // rhythm. The array is made first; the decode and the fill run without the GIL.
    py::array samples(bool reference, const std::vector<int>& leads, std::int64_t start, std::int64_t stop,
                      bool raw, double scale) {
        const auto rows = static_cast<py::ssize_t>(stop - start);
        const auto columns = static_cast<py::ssize_t>(leads.size());
        py::array result = raw ? py::array(py::dtype::of<std::int16_t>(), {rows, columns})
                               : py::array(py::dtype::of<double>(), {rows, columns});
        void* out = result.mutable_data();
        std::string failure;
        {
            py::gil_scoped_release release;
            std::lock_guard lock(mutex_);
            if (!decodeLocked()) {
                failure = "the waveforms do not decode";
            } else {
                failure = fill(reference, leads, start, stop, raw, scale, out);
            }
        }
        if (!failure.empty()) throw std::runtime_error(failure);
        return result;
    }

private:
    static bool isContiguous(const py::buffer_info& info) {
        py::ssize_t expected = info.itemsize;
        for (py::ssize_t dim = info.ndim - 1; dim >= 0; --dim) {
            const auto at = static_cast<std::size_t>(dim);
            if (info.shape[at] > 1 && info.strides[at] != expected) return false;
            expected *= info.shape[at];
        }
        return true;
    }

    void place(const std::uint8_t* bytes, std::size_t length) {
        context_.assign(ECGPLUG_CTX_RECORD_OFFSET + length + ECGPLUG_RECORD_GROWTH, 0);
        if (length != 0) std::memcpy(context_.data() + ECGPLUG_CTX_RECORD_OFFSET, bytes, length);
        const auto recordLength = static_cast<std::int32_t>(length);
        std::memcpy(context_.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &recordLength, sizeof recordLength);
        pointWaveBlock();
    }

    // The WaveBlock comes from the heap uninitialised: a decode writes its
    // directory and areas, and nothing is read from it before a decode succeeded.
    void pointWaveBlock() {
        decoded_ = false;
        waveBlock_.reset();
        std::uint8_t* none = nullptr;
        std::memcpy(context_.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &none, sizeof none);
    }

    RecordContext* context() { return reinterpret_cast<RecordContext*>(context_.data()); }

    std::size_t heldLength() const {
        std::int32_t length = 0;
        std::memcpy(&length, context_.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, sizeof length);
        const std::size_t room = context_.size() - ECGPLUG_CTX_RECORD_OFFSET;
        return length < 0 ? 0 : std::min(room, static_cast<std::size_t>(length));
    }

    bool decodeLocked() {
        if (decoded_) return true;
        if (!waveBlock_) {
            waveBlock_.reset(new std::uint8_t[ECGPLUG_WAVEBLOCK_SIZE]);
            std::uint8_t* block = waveBlock_.get();
            std::memcpy(context_.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
        }
        decoded_ = efGetData(context(), ECGPLUG_ITEM_DECODE, 0, waveBlock_.get(), ECGPLUG_WAVEBLOCK_SIZE) ==
                   ECGPLUG_WAVEBLOCK_SIZE;
        return decoded_;
    }

    WaveDirEntry directoryEntry(int entry) const {
        WaveDirEntry found{};
        std::memcpy(&found, waveBlock_.get() + sizeof(WaveDirEntry) * static_cast<std::size_t>(entry), sizeof found);
        return found;
    }

    // The area of one lead as the directory gives it; empty when the directory
    // points outside the block or holds fewer samples than asked.
    const std::uint8_t* leadArea(bool reference, int lead, std::int64_t stop) const {
        std::int64_t offset = 0;
        std::int64_t bytes = 0;
        if (reference) {
            const WaveDirEntry entry = directoryEntry(0);
            bytes = entry.byteLength / ECGPLUG_WAVE_LEADS;
            offset = static_cast<std::int64_t>(entry.offset) + bytes * lead;
        } else {
            const WaveDirEntry entry = directoryEntry(1 + lead);
            bytes = entry.byteLength;
            offset = entry.offset;
        }
        if (offset < 0 || bytes < stop * 2 || offset + bytes > ECGPLUG_WAVEBLOCK_SIZE) return nullptr;
        return waveBlock_.get() + offset;
    }

    std::string fill(bool reference, const std::vector<int>& leads, std::int64_t start, std::int64_t stop, bool raw,
                     double scale, void* out) const {
        const std::size_t rows = static_cast<std::size_t>(stop - start);
        const std::size_t columns = leads.size();
        for (std::size_t column = 0; column < columns; ++column) {
            const std::uint8_t* area = leadArea(reference, leads[column], stop);
            if (area == nullptr) return "the decoded block does not hold the samples asked for";
            const std::uint8_t* first = area + 2 * start;
            for (std::size_t row = 0; row < rows; ++row) {
                std::int16_t sample;
                std::memcpy(&sample, first + 2 * row, sizeof sample);
                if (raw) static_cast<std::int16_t*>(out)[row * columns + column] = sample;
                else static_cast<double*>(out)[row * columns + column] = sample * scale;
            }
        }
        return {};
    }

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> context_;  // RecordContext: 178 bytes, the record, 255 bytes of room
    std::unique_ptr<std::uint8_t[]> waveBlock_;  // ECGPLUG_WAVEBLOCK_SIZE bytes once a decode is asked
    bool decoded_ = false;  // the WaveBlock holds the current record's waveforms
};

}  // namespace

PYBIND11_MODULE(_host, module) {
    module.doc() = "One record held as a host holds it, reached through the library's two exports.";
    module.attr("WAVEBLOCK_LEADS") = ECGPLUG_WAVE_LEADS;
    module.attr("RHYTHM_SAMPLES") = ECGPLUG_WAVE_RHYTHM_SAMPLES;
    module.attr("REFERENCE_SAMPLES") = ECGPLUG_WAVE_REFERENCE_SAMPLES;
    module.attr("SAMPLE_RATE") = ECGPLUG_WAVE_SAMPLE_RATE;
    module.attr("LARGEST_RECORD") = kLargestRecord;

    py::class_<Host>(module, "Host", "A RecordContext holding one record and its WaveBlock.")
        .def(py::init<const py::buffer&>(), py::arg("record"),
             "Copies the record bytes into a fresh context with 255 bytes of room.")
        .def("copy", [](const Host& host) { return Host(host); }, "An independent copy of the held record.")
        .def("valid", &Host::valid, "Item 5000: True when the record has either layout.")
        .def("size", &Host::size, py::arg("code"), py::arg("index") = 0, py::arg("write") = false,
             "The library's size answer for an item (0 when it does not answer).")
        .def("read", &Host::read, py::arg("code"), py::arg("index") = 0,
             "The bytes an item delivers, or None when it does not answer.")
        .def("write", &Host::write, py::arg("code"), py::arg("value"), py::arg("index") = 0,
             "Stores one write item; the library's answer (0 is its only failure signal).")
        .def("update_checksum", &Host::updateChecksum, "Item 5001: recompute the stored checksum.")
        .def("held", &Host::held, "The recordLength bytes the context holds.")
        .def("decode", &Host::decode, "Item 3836 into the WaveBlock (the GIL released); False when it fails.")
        .def("samples", &Host::samples, py::arg("reference"), py::arg("leads"), py::arg("start"), py::arg("stop"),
             py::arg("raw"), py::arg("scale"),
             "Decoded samples, rows from start to stop, one column per WaveBlock lead position.");
}
