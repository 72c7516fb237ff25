// ecgplug._batch: the host layer's batch work for Python - the walk, the
// conversion jobs and one job converted, one file checked - exactly as the tool
// does them, so that Python reaches the same files, refuses the same clashes and
// writes the same outputs as `ecgplug check` and `ecgplug convert`.
//
// Paths come in as open() takes them (str, bytes, os.PathLike) and go out as
// str decoded as os.fsdecode does, so a name that is not valid UTF-8 survives
// the round trip. File work runs with the GIL released.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "host/convert_content.h"
#include "host/convert_jobs.h"
#include "host/deid_audit.h"
#include "host/deid_file.h"
#include "host/deid_policy.h"
#include "host/file_walk.h"
#include "host/host_record.h"
#include "host/index_table.h"
#include "host/pending_file.h"
#include "host/record_index.h"
#include "host/record_check.h"
#include "host/record_probe.h"

namespace py = pybind11;
namespace host = ecgplug::host;

namespace {

// A path as the bytes the file system sees (os.fsencode), as open() accepts it.
std::string pathBytes(const py::handle& path) {
    // Accepts whatever os.fsencode accepts and lets its TypeError through for anything else. The
    // result is bytes, which pybind11 copies into the std::string unchanged, so a name that is not
    // valid UTF-8 keeps its exact bytes. Calls into Python, so the GIL must be held.
    const py::object encoded = py::module_::import("os").attr("fsencode")(path);
    return encoded.cast<std::string>();
}

// Takes one path or an iterable of paths. The single path has to be recognised first, because str
// and bytes are iterable themselves: "ab" would otherwise be read as the two paths "a" and "b".
std::vector<std::string> pathList(const py::handle& paths) {
    const py::module_ os = py::module_::import("os");
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
        py::isinstance(paths, os.attr("PathLike")))
        return {pathBytes(paths)};
    // Order and duplicates are kept as given, an empty iterable gives an empty list, and a
    // generator is used up by this one pass.
    std::vector<std::string> list;
    for (const py::handle path : paths) list.push_back(pathBytes(path));
    return list;
}

// Text the layer made from file names (a path, a refusal naming one), decoded
// as os.fsdecode decodes.
py::str fsText(const std::string& bytes) {
    // Under a UTF-8 file system encoding on Linux, a stray byte 0xFF becomes the lone surrogate
    // U+DCFF, which pathBytes later turns back into 0xFF. A plain UTF-8 decode would raise on that
    // byte instead.
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (text == nullptr) throw py::error_already_set();
    // The decode call returned a new reference, so it is taken over here; borrowing it would leak
    // one string per call.
    return py::reinterpret_steal<py::str>(text);
}

// Shared by the conversion entry points, which call it first, so an unknown format name raises
// ValueError before a path is read or a folder made.
host::OutputSettings settingsFor(const std::string& to, bool reference) {
    const auto format = host::convertFormatNamed(to);
    if (!format) throw py::value_error("to must be one of wfdb, edf, csv, json, dicom, aecg, not '" + to + "'");
    host::OutputSettings settings;
    settings.format = *format;
    settings.referenceRecord = reference;
    return settings;
}

// One record held per thread, reused from file to file as the tool's workers do.
host::HostRecord& threadRecord() {
    // Callers use the record with the GIL released, when several Python threads can be converting
    // at once, so one record shared by all of them would be overwritten mid-file. The reference is
    // for the calling thread only and must not be handed to another.
    thread_local host::HostRecord record;
    return record;
}

using JobTuple = std::tuple<py::str, py::str, py::str, py::str>;

// Has the three steps that the file work here generally follows: turn Python arguments into C++
// values, work on those alone with the GIL released, then build Python objects once it is held
// again.
py::list walk(const py::object& paths, bool everyFile) {
    const std::vector<std::string> named = pathList(paths);
    std::vector<host::WalkedPath> walked;
    {
        // The closing brace of this block takes the GIL back, also when an exception leaves it. No
        // Python object may be created or changed before then.
        py::gil_scoped_release released;
        walked = host::expandPaths(named, everyFile);
    }
    py::list found;
    for (const host::WalkedPath& entry : walked) found.append(py::make_tuple(fsText(entry.path), fsText(entry.problem)));
    return found;
}

// Plans a run without converting anything. What stops the whole run (a report that would replace
// an input, an output folder that cannot be made) raises an exception, while a refusal of a single
// job travels in that job's tuple.
py::list convertJobs(const py::object& paths, const py::object& outdir, const std::string& to, bool reference,
                     bool everyFile, const py::object& report) {
    const host::OutputSettings settings = settingsFor(to, reference);
    const std::vector<std::string> named = pathList(paths);
    const std::string outputFolder = pathBytes(outdir);
    // Without a report argument, outdir "out" gives "out/convert-report.csv". A report that is
    // given is used as it stands, so a relative one is not placed under outdir.
    const std::filesystem::path reportPath = report.is_none()
                                                 ? std::filesystem::path(outputFolder) / "convert-report.csv"
                                                 : std::filesystem::path(pathBytes(report));
    std::vector<host::ConvertJob> jobs;
    // Failures inside the block are kept in plain C++ values, since a Python exception can only be
    // set with the GIL held; they are raised after the block.
    std::string refused;  // why the whole run is refused, as the tool refuses it
    std::error_code made;
    {
        py::gil_scoped_release released;
        jobs = host::listConvertJobs(named, outputFolder, everyFile);
        // Looked at before the folder is made, so that a run refused for its report leaves no new
        // output folder behind. The pointer is an input of this run, or null when the report
        // replaces none.
        if (const host::ConvertJob* input = host::inputNamedByReport(jobs, reportPath)) {
            refused = reportPath.string() + ": is an input of this command (" + input->input + "); not written";
        } else {
            // The output folder is there before the clashes are looked for, as
            // for the tool: an output that is a link to an input is found then.
            std::filesystem::create_directories(outputFolder, made);
            // The outcome is checked as well as the error code, so a name already taken by
            // something other than a folder ends as an error here and not later as a failure of
            // each job.
            if (!made && !std::filesystem::is_directory(outputFolder)) made = std::make_error_code(std::errc::not_a_directory);
            if (!made) host::refuseClashes(jobs, settings, reportPath);
        }
    }
    if (!refused.empty()) {
        // The message holds a file name, which need not be UTF-8. A py::value_error would have its
        // text decoded as strict UTF-8, so the exception is set by hand with text from fsText.
        // PyErr_SetObject takes its own reference, so the temporary string may go at the end of
        // the statement.
        PyErr_SetObject(PyExc_ValueError, fsText(refused).ptr());
        throw py::error_already_set();
    }
    if (made) {
        // Calling OSError with an error number, a message and a file name lets Python choose the
        // subclass: on Linux, number 13 (EACCES) gives a PermissionError, with its errno and
        // filename filled in.
        const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
            made.value(), "cannot make the output folder: " + made.message(), fsText(outputFolder));
        // Raised under the type of the object just made, not under OSError, so that an except
        // clause for the subclass catches it.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
    py::list planned;
    // The field order is the one jobFrom reads back; change both together. The tuple holds only
    // strings, so a job can be passed to another process and handed to convert_job there.
    for (const host::ConvertJob& job : jobs)
        planned.append(JobTuple{fsText(job.input), fsText(job.folder.string()), fsText(job.stem), fsText(job.refusal)});
    return planned;
}

// The reverse of the tuples made by convertJobs. The length is checked before any field is read,
// so a shorter or longer sequence raises ValueError.
host::ConvertJob jobFrom(const py::sequence& job) {
    if (py::len(job) != 4) throw py::value_error("a job is (input, folder, stem, refusal)");
    // The stem and the refusal go through pathBytes too, though neither is a full path: fsText
    // decoded them, and only os.fsencode brings back the same bytes when they contain a name that
    // is not UTF-8.
    return {pathBytes(job[0]), std::filesystem::path(pathBytes(job[1])), pathBytes(job[2]), pathBytes(job[3])};
}

// A job that fails does not raise: its status and reason are returned, so a caller can go on with
// the next job. Exceptions are left for bad arguments, such as an unknown format or a malformed
// job.
py::tuple convertJob(const py::sequence& job, const std::string& to, bool reference, bool force) {
    const host::OutputSettings settings = settingsFor(to, reference);
    const host::ConvertJob planned = jobFrom(job);
    host::ConvertOutcome outcome;
    {
        py::gil_scoped_release released;
        // threadRecord() is evaluated on the calling thread, so a run of jobs on one thread keeps
        // reusing the same record.
        outcome = host::convertOne(planned, settings, force, threadRecord());
    }
    return py::make_tuple(host::statusName(outcome.status), fsText(outcome.reason));
}

// One record held in memory to the outputs `stem`.* in `folder`, as `convert`
// writes them: ("", "") when written, otherwise ("record" or "file", why not).
py::tuple convertRecord(const py::bytes& data, const std::string& source, const py::object& folder,
                      const std::string& stem, const std::string& to) {
    const host::OutputSettings settings = settingsFor(to, false);
    // Copies the Python bytes, so the span made below points into memory this function owns while
    // the GIL is released.
    const std::string bytes = data;
    const std::filesystem::path place(pathBytes(folder));
    std::string problem;
    // Stays empty on success. Otherwise it names the step that failed: "record" when the bytes
    // give no content, in which case nothing is written, and "file" when writing the outputs
    // fails.
    const char* fault = "";
    {
        py::gil_scoped_release released;
        const auto held = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const host::ContentAttempt attempt = host::recordContentOf(held, source, threadRecord());
        if (!attempt.content) {
            problem = attempt.problem;
            fault = "record";
        } else if (!host::writeOutputs(*attempt.content, place, stem, settings, problem)) {
            fault = "file";
        }
    }
    return py::make_tuple(fault, fsText(problem));
}

// The key (read from its file here, on whichever process runs the job: only the
// file's name travels) and the texts kept. ValueError for a key file that the
// rules refuse or a --keep that names no free text.
host::DeidSettings deidSettings(const py::object& keyFile, const std::vector<std::string>& keep) {
    // The callers run this with the GIL held and before they touch a record, so a refused key or
    // kept text stops the call with no output begun. The key file is read again on each call;
    // nothing is cached between calls.
    const std::string path = pathBytes(keyFile);
    std::string error;
    auto key = host::readKeyFile(path, error);
    if (!key) {
        PyErr_SetObject(PyExc_ValueError, fsText(path + ": " + error).ptr());
        throw py::error_already_set();
    }
    // The key is moved out of the optional, which must not be read after this line.
    host::DeidSettings settings{std::move(*key), {}};
    for (const std::string& text : keep) {
        const auto code = host::keepableText(text, error);
        // The first text that is refused ends the call; the settings built so far are dropped and
        // no partial set is returned.
        if (!code) throw py::value_error(error);
        settings.keep.insert(*code);
    }
    return settings;
}

// Call only when outcome.done is false and with the GIL held again. A fault of the file becomes
// OSError and every other fault ValueError, with a message of the form "file: problem".
[[noreturn]] void raiseDeidFailure(const host::DeidFileOutcome& outcome) {
    const std::string message = outcome.problemFile + ": " + outcome.problem;
    PyObject* kind = outcome.fault == host::Fault::file ? PyExc_OSError : PyExc_ValueError;
    PyErr_SetObject(kind, fsText(message).ptr());
    throw py::error_already_set();
}

// The arguments are all converted, and the key read, before the GIL is released; the audit is
// turned into text only once the outcome is known to be done.
py::str deidFileJob(const py::object& input, const py::object& output, const py::object& keyFile,
                    const std::vector<std::string>& keep, bool backup, bool force) {
    const host::DeidSettings settings = deidSettings(keyFile, keep);
    const std::string from = pathBytes(input);
    const std::string to = pathBytes(output);
    host::DeidFileOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome = host::deidFile(from, to, settings, backup, force, threadRecord());
    }
    if (!outcome.done) raiseDeidFailure(outcome);
    return py::str(outcome.audit.dump());
}

py::bytes deidRecordBytes(const py::object& input, const py::object& keyFile, const std::vector<std::string>& keep,
                          bool force) {
    const host::DeidSettings settings = deidSettings(keyFile, keep);
    const std::string from = pathBytes(input);
    host::DeidFileOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome = host::deidBytes(from, settings, force, threadRecord());
    }
    if (!outcome.done) raiseDeidFailure(outcome);
    // py::bytes copies the buffer, so the result outlives the local outcome.
    return py::bytes(reinterpret_cast<const char*>(outcome.bytes.data()), outcome.bytes.size());
}

// Does the work of convertJob with de-identification settings attached. Force is not the caller's
// choice here: convertOne is always given true.
py::tuple convertJobDeid(const py::sequence& job, const std::string& to, bool reference, const py::object& keyFile,
                         const std::vector<std::string>& keep) {
    host::OutputSettings settings = settingsFor(to, reference);
    const host::DeidSettings deid = deidSettings(keyFile, keep);
    // The settings keep a bare pointer to the local `deid`, which therefore has to stay alive
    // until convertOne has returned.
    settings.deid = &deid;
    const host::ConvertJob planned = jobFrom(job);
    host::ConvertOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome = host::convertOne(planned, settings, true, threadRecord());
    }
    // An outcome without an audit gives an empty third text. Dumping the null value would give the
    // text "null", which a caller could take for an audit line.
    return py::make_tuple(host::statusName(outcome.status), fsText(outcome.reason),
                          outcome.audit.is_null() ? std::string() : outcome.audit.dump());
}

// All lines are parsed before the log is touched, so one malformed line raises and none of the
// batch is appended. The GIL is held throughout.
void appendAudit(const py::object& log, const std::vector<std::string>& lines) {
    std::vector<nlohmann::json> entries;
    for (const std::string& line : lines) entries.push_back(nlohmann::json::parse(line));
    const std::string path = pathBytes(log);
    std::string error;
    if (!host::appendAuditLines(path, entries, error)) {
        PyErr_SetObject(PyExc_OSError, fsText(path + ": " + error).ptr());
        throw py::error_already_set();
    }
}

// Outputs that no longer match are a result, returned as a list of problems. Only a check that
// could not be carried out raises, as ValueError.
py::tuple verifyLog(const py::object& log) {
    const std::string path = pathBytes(log);
    host::AuditCheck check;
    std::string error;
    if (!host::verifyAuditLog(path, check, error)) {
        PyErr_SetObject(PyExc_ValueError, fsText(path + ": " + error).ptr());
        throw py::error_already_set();
    }
    py::list problems;
    for (const std::string& problem : check.problems) problems.append(fsText(problem));
    return py::make_tuple(check.files, problems);
}

py::tuple checkFile(const py::object& path, bool checksum) {
    // The empty problem is what walk reports for a file to open, so a path given directly is
    // checked like one the walk reached.
    const host::WalkedPath walked{pathBytes(path), ""};
    host::RecordCheck found;
    {
        py::gil_scoped_release released;
        found = host::checkRecordFile(walked, threadRecord(), checksum);
    }
    // A file with neither layout gives None. Both branches have to share one type, hence the
    // explicit py::object around none.
    const py::object layout = found.layout == host::Layout::Neither ? py::object(py::none())
                                                                     : py::str(host::layoutName(found.layout));
    return py::make_tuple(found.problem.empty(), fsText(found.problem), layout);
}

// Text leaves the switch by break and shares the final return, so a value outside the four kinds
// also reads as "text". With no default case, a compiler can warn when a new kind is left out.
const char* kindName(host::ColumnKind kind) {
    switch (kind) {
        case host::ColumnKind::Integer: return "integer";
        case host::ColumnKind::Real: return "real";
        case host::ColumnKind::Flag: return "flag";
        case host::ColumnKind::Text: break;
    }
    return "text";
}

py::list indexColumns() {
    py::list columns;
    for (const host::IndexColumn& column : host::indexColumns())
        columns.append(py::make_tuple(column.name, kindName(column.kind)));
    return columns;
}

// The index of `ecgplug index`: (rows, kept). `output` (if given) is resumed
// from and written as the tool writes it; `progress(done, total)` is called
// at most ten times a second and after the last file.
py::tuple buildIndex(const py::object& paths, bool everyFile, unsigned jobs, const py::object& output, bool json,
                     bool resume, const py::object& progress) {
    // Python arguments are turned into C++ values here, before the GIL is released. An empty
    // target stands for no output: nothing is resumed from and nothing is written.
    const std::vector<std::string> named = pathList(paths);
    const std::string target = output.is_none() ? std::string() : pathBytes(output);
    host::IndexRun run;
    std::string problem;
    bool progressFailed = false;  // its exception is set; no more calls
    {
        py::gil_scoped_release released;
        host::PreviousIndex previous;
        std::string unreadable;
        // An earlier index that cannot be read is not an error. Its reason is dropped and any rows
        // already taken from it are cleared, so the run indexes every file afresh and does not mix
        // in half a table.
        if (resume && !target.empty() && !host::readIndexFile(target, previous, unreadable)) previous.clear();
        const std::vector<host::WalkedPath> walked = host::expandPaths(named, everyFile);
        // The clock starts now, not at zero, so the first report also waits its 100 ms.
        auto shown = std::chrono::steady_clock::now();
        // Called back during the run with the GIL released. The test for None only compares
        // pointers and needs no GIL; the lambda refers to locals of this function, which outlive
        // the run.
        run = host::buildIndex(walked, jobs, previous, [&](std::size_t done, std::size_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (progress.is_none() || progressFailed) return;
            // A run of 30 ms reports once, at done == total. One that takes a second reports about
            // every 100 ms and once more at the end, since the last file skips the time limit.
            if (done != total && now - shown < std::chrono::milliseconds(100)) return;
            shown = now;
            // Taken only after the early returns, so calls that report nothing do not wait for the
            // GIL. It is given back when the callback returns.
            const py::gil_scoped_acquire held;
            try {
                progress(done, total);
            } catch (py::error_already_set& failure) {
                // Not out through the workers: raised once they are done.
                failure.restore();
                progressFailed = true;
            }
        });
        // The finished index is written even if the progress callback raised along the way. The
        // `json` flag changes this file only, not the rows returned.
        if (!target.empty()) {
            const std::string text = json ? host::indexJsonLines(run.rows) : host::indexCsv(run.rows);
            // Only a view of `text`, which has to live until writeWholeFile returns.
            const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            host::writeWholeFile(target, bytes, problem);
        }
    }
    if (progressFailed) throw py::error_already_set();
    // A failed write raises, so the rows are not returned although the index itself was built.
    if (!problem.empty()) {
        PyErr_SetObject(PyExc_OSError, fsText(target + ": " + problem).ptr());
        throw py::error_already_set();
    }
    py::list rows;
    // Every value goes out as text, numbers and flags included; a caller converts them by the
    // kinds that index_columns gives.
    for (const host::IndexRow& row : run.rows) {
        py::list values;
        // As os.fsdecode decodes: a path, or a problem naming one, need not be UTF-8.
        for (const std::string& value : row) values.append(fsText(value));
        rows.append(std::move(values));
    }
    return py::make_tuple(rows, run.kept);
}

}  // namespace

PYBIND11_MODULE(_batch, module) {
    module.doc() = "The host layer's walk, conversion jobs and checks, as the ecgplug tool runs them.";
    // The same six names stand in the error message of settingsFor, and convertFormatNamed decides
    // which are accepted. A new format has to be added in each place.
    module.attr("FORMATS") = py::make_tuple("wfdb", "edf", "csv", "json", "dicom", "aecg");
    module.def("walk", &walk, py::arg("paths"), py::arg("every_file") = false,
               "(path, problem) per file the walk met, in order: problem is '' for a file to open, otherwise "
               "why it was not reached (an unreadable folder, a dangling link).");
    module.def("convert_jobs", &convertJobs, py::arg("paths"), py::arg("outdir"), py::arg("to"),
               py::arg("reference") = false, py::arg("every_file") = false, py::arg("report") = py::none(),
               "The jobs of `ecgplug convert`: (input, folder, stem, refusal) per file in input order, refusal "
               "'' for a job to run. Makes outdir. ValueError when the report (default "
               "OUTDIR/convert-report.csv) would replace an input.");
    module.def("convert_job", &convertJob, py::arg("job"), py::arg("to"), py::arg("reference") = false,
               py::arg("force") = false,
               "Converts one job: (status, reason), status 'converted', 'up-to-date' or 'failed'.");
    module.def("convert_record", &convertRecord, py::arg("data"), py::arg("source"), py::arg("folder"),
               py::arg("stem"), py::arg("to"),
               "One record's bytes to folder/stem.* as `ecgplug convert --to TO` writes them: ('', '') when "
               "written, otherwise ('record' or 'file', why not).");
    // pybind11 converts the default for `keep` to a Python list when the module is imported, which
    // needs pybind11/stl.h. Each call copies the list into a vector of its own.
    module.def("deid_file", &deidFileJob, py::arg("input"), py::arg("output"), py::arg("key"),
               py::arg("keep") = std::vector<std::string>{}, py::arg("backup") = true, py::arg("force") = false,
               "`ecgplug deid` on one file into `output` (which may be `input`): the audit line as JSON text. "
               "ValueError for a refused key or record, OSError for a file that cannot be read or written.");
    module.def("deid_bytes", &deidRecordBytes, py::arg("input"), py::arg("key"),
               py::arg("keep") = std::vector<std::string>{}, py::arg("force") = false,
               "The record of `input` de-identified, as bytes; nothing is written.");
    module.def("convert_job_deid", &convertJobDeid, py::arg("job"), py::arg("to"), py::arg("reference"),
               py::arg("key"), py::arg("keep") = std::vector<std::string>{},
               "convert_job with `convert --deid KEY`: (status, reason, audit line as JSON text or '').");
    // Runs deidSettings for its exceptions alone and discards the result, so a caller can have a
    // key and its kept texts refused before starting a batch.
    module.def(
        "verify_key",
        [](const py::object& key, const std::vector<std::string>& keep) { (void)deidSettings(key, keep); },
        py::arg("key"), py::arg("keep") = std::vector<std::string>{},
        "ValueError when the key file or a kept text would be refused; the key is not kept.");
    module.def("append_audit", &appendAudit, py::arg("log"), py::arg("lines"),
               "Appends audit lines (JSON texts) to the log, made private to the user when missing.");
    module.def("verify_log", &verifyLog, py::arg("log"),
               "`ecgplug deid --verify`: (outputs checked, problems), a problem per output that no longer matches.");
    module.def("check_file", &checkFile, py::arg("path"), py::arg("checksum") = true,
               "`ecgplug check` on one file: (ok, problem, layout).");
    module.def("index_columns", &indexColumns,
               "The columns of `ecgplug index`, in order: (name, kind), kind 'text', 'integer', 'real' or 'flag'.");
    // `resume` has an effect only together with `output`, since the earlier rows are read from
    // that same file.
    module.def("index", &buildIndex, py::arg("paths"), py::arg("every_file") = false, py::arg("jobs") = 0u,
               py::arg("output") = py::none(), py::arg("json") = false, py::arg("resume") = true,
               py::arg("progress") = py::none(),
               "`ecgplug index`: (rows, kept), each row a list of texts in index_columns() order ('' where a "
               "file has no value). An output is resumed from (rows of unchanged files kept) and written whole.");
}
