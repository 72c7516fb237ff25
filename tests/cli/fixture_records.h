// Records of either layout made by the record writer, with known field values
// and a waveform section whose nine coded streams carry simple, distinct
// signals, so that every lead decodes to something of its own.
#pragma once

#include <functional>
#include <string>

#include "cli_harness.h"
#include "record/layout.h"
#include "writer/record_writer.h"

namespace clitest {

inline constexpr const char* kFixtureId = "CLI000042";
inline constexpr const char* kFixtureName = "Doe^Jane";
inline constexpr const char* kFixtureText3002 = "Ward 7";
inline constexpr const char* kFixtureText3382 = "Dr. Smith";
inline constexpr const char* kFixtureText3016 = "Extended 3016";
inline constexpr const char* kFixtureVariableText = "Sinus rhythm";
inline constexpr int kFixtureYear = 2011;  // first date 2011-05-04T09:30
inline constexpr int kFixtureBeats = 5;
inline constexpr int kFixtureMarks = 3;

Bytes fixtureRecord(ecgplug::RecordLayout layout, bool headerPrefix = false);

// The same record with its fields and variable text changed by `edit` first.
using FixtureEdit = std::function<void(ecgplug::writer::RecordFields& fields, std::string& variableText)>;
Bytes fixtureRecordWith(ecgplug::RecordLayout layout, const FixtureEdit& edit, bool headerPrefix = false);

// Writes fixtureRecord(layout) into `folder` as `name` and gives its path.
fs::path writeFixture(const ScratchFolder& folder, const std::string& name,
                      ecgplug::RecordLayout layout = ecgplug::RecordLayout::Compact);

}  // namespace clitest
