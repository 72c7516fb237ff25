/*
 * Turns index rows into CSV or JSON lines and reads either form back into a map keyed by each
 * row's first column. Both directions take their column names and order from indexColumns(), so a
 * change there makes older index text fail to read. A row that cannot be used in full is skipped,
 * while a wrong set of columns ends the read with an error. Rows are added to the caller's map as
 * they are read, so some may be there even when reading fails.
 */
#include "host/index_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace ecgplug::host {

namespace {

// Quotes only a value that holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
void appendCsvField(std::string& out, const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// One record of RFC 4180 CSV from `at`; false at the end of the text.
bool readCsvRecord(std::string_view text, std::size_t& at, std::vector<std::string>& fields) {
    fields.clear();
    if (at >= text.size()) return false;
    std::string field;
    bool quoted = false;
    // Commas and line breaks inside quotes belong to the field. Outside quotes a carriage return
    // is dropped, so both LF and CRLF end a record.
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c != '"') field += c;
            else if (at < text.size() && text[at] == '"') field += text[at++];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here; a blank line therefore gives one
    // empty field.
    fields.push_back(std::move(field));
    return true;
}

nlohmann::ordered_json typedValue(const std::string& value, ColumnKind kind) {
    // Empty text means a missing value for numbers and flags, and catching it here keeps stoll and
    // stod from throwing on it. An empty Text stays an empty string.
    if (value.empty() && kind != ColumnKind::Text) return nullptr;
    switch (kind) {
        case ColumnKind::Integer: return std::stoll(value);
        case ColumnKind::Real: return std::stod(value);
        case ColumnKind::Flag: return value == "true";
        case ColumnKind::Text: break;
    }
    return value;
}

// The reverse of typedValue: null becomes empty text, and the number 72 becomes "72".
std::string textOf(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump();
}

bool readCsv(std::string_view text, PreviousIndex& rows, std::string& error) {
    const auto columns = indexColumns();
    std::size_t at = 0;
    std::vector<std::string> fields;
    readCsvRecord(text, at, fields);
    bool same = fields.size() == columns.size();
    // The header must match name for name and in order, because rows are stored by position.
    for (std::size_t i = 0; same && i < columns.size(); ++i) same = fields[i] == columns[i].name;
    if (!same) {
        error = "its columns are not this version's";
        return false;
    }
    while (readCsvRecord(text, at, fields)) {
        if (fields.size() != columns.size()) continue;  // a line cut short: indexed again
        // When a path of the first column comes twice, the later row wins.
        rows[fields[0]] = fields;
    }
    return true;
}

bool readJsonLines(std::string_view text, PreviousIndex& rows, std::string& error) {
    const auto columns = indexColumns();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        // The false argument turns off exceptions: a broken line gives a discarded value, which is
        // not an object.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object()) continue;  // a line cut short: indexed again
        IndexRow row;
        for (const IndexColumn& column : columns) {
            // Reading a missing key from a const object is undefined, so the check has to come
            // before the lookup.
            if (!object.contains(column.name)) {
                error = "its columns are not this version's";
                return false;
            }
            row.push_back(textOf(object[column.name]));
        }
        rows[row[0]] = std::move(row);
    }
    return true;
}

}  // namespace

std::string indexCsv(const std::vector<IndexRow>& rows) {
    std::string out;
    const auto columns = indexColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0) out += ',';
        out += columns[i].name;
    }
    out += '\n';
    for (const IndexRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i != 0) out += ',';
            appendCsvField(out, row[i]);
        }
        out += '\n';
    }
    return out;
}

std::string indexJsonLines(const std::vector<IndexRow>& rows) {
    std::string out;
    const auto columns = indexColumns();
    for (const IndexRow& row : rows) {
        nlohmann::ordered_json object;
        for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i)
            object[columns[i].name] = typedValue(row[i], columns[i].kind);
        // Indent -1 keeps each object on one line, which readJsonLines depends on. Bytes that are
        // not valid UTF-8 are replaced instead of making dump throw.
        out += object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += '\n';
    }
    return out;
}

bool readIndex(std::string_view text, PreviousIndex& rows, std::string& error) {
    // Empty text is an index without rows, and front() must not be called on it.
    if (text.empty()) return true;
    return text.front() == '{' ? readJsonLines(text, rows, error) : readCsv(text, rows, error);
}

bool readIndexFile(const std::string& path, PreviousIndex& rows, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    std::string text;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart before the
    // file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "cannot be read";
        return false;
    }
    return readIndex(text, rows, error);
}

}  // namespace ecgplug::host
