// A record's own parts of its printout: the header line (its date and texts)
// and the beat marks, as the tool's plot and the Python package draw them.
#pragma once

#include <string>
#include <vector>

#include "ecg_plot.h"
#include "host/host_record.h"
#include "host/record_probe.h"

namespace ecgcli {

// The first date, then every text field that holds something, in table order.
std::string recordHeaderLine(HostRecord& record, Layout layout);

// The beat table's times in seconds (item 3719: the first beat's time and the
// distances after it, in ms).
std::vector<double> recordBeatSeconds(HostRecord& record);

// The page of a decoded record: its leads, scale, header, a footer naming
// `fileName` and the layout, and the damage notice when the stored checksum
// differs (`probe` made with the checksum), in the standard 3 x 4 arrangement;
// false when the decoded leads cannot be read.
bool recordPage(HostRecord& record, const RecordProbe& probe, const std::string& fileName, PlotPage& page);

}  // namespace ecgcli
