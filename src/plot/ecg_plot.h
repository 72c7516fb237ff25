// The 12-lead printout: an A4 landscape page of ECG paper (1 mm and 5 mm grid),
// by default at 25 mm/s and 10 mm/mV, three rows of four 2.5 s leads and a
// full-length lead II rhythm strip (or 6 x 2, or 12 x 1 leads), lead labels, a
// 1 mV calibration pulse per row, optional beat marks and a header line with
// the record's date and texts. Every trace stays inside its cell and off its
// label: a lead that would leave its cell is drawn at half gain, and its label
// says so. Drawn with cairo in millimetres.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include "host/lead_names.h"

namespace ecgcli {

// The page is drawn from the host layer's leads, by its names.
using namespace ecgplug::host;

namespace paper {

inline constexpr double kPageWidth = 297.0;   // mm
inline constexpr double kPageHeight = 210.0;  // mm
inline constexpr double kMinorBox = 1.0;      // mm
inline constexpr double kMajorBox = 5.0;      // mm
inline constexpr double kMillimetresPerSecond = 25.0;
inline constexpr double kMillimetresPerMillivolt = 10.0;

inline constexpr double kGridWidth = 260.0;   // 52 major boxes
inline constexpr double kGridHeight = 180.0;  // 36 major boxes
inline constexpr double kGridLeft = 18.5;     // centred on the page
inline constexpr double kGridTop = 22.0;

inline constexpr int kLeadRows = 3;
inline constexpr int kLeadColumns = 4;
inline constexpr double kRowHeight = kGridHeight / (kLeadRows + 1);  // 45 mm; the last row is the rhythm strip
inline constexpr double kBaselineBelowRowTop = 25.0;

inline constexpr double kCalibrationWidth = 10.0;  // mm at the left of each row
inline constexpr double kTraceLeft = kGridLeft + kCalibrationWidth;
inline constexpr double kStripSeconds = 10.0;
inline constexpr double kColumnSeconds = kStripSeconds / kLeadColumns;  // 2.5 s

inline constexpr double rowBaseline(int row) { return kGridTop + row * kRowHeight + kBaselineBelowRowTop; }

}  // namespace paper

struct PlotLayout {
    int rows = paper::kLeadRows;
    int columns = paper::kLeadColumns;
};

struct PlotPage {
    LeadSamples leads;               // raw units by WaveBlock position, 500 Hz
    double microvoltsPerUnit = 1.0;  // of the rhythm leads
    std::string header;              // the record's date and texts, UTF-8
    std::string footer;              // file name and the like, UTF-8
    double millimetresPerSecond = paper::kMillimetresPerSecond;
    double millimetresPerMillivolt = paper::kMillimetresPerMillivolt;
    PlotLayout layout;               // 3 x 4 adds the lead II rhythm strip
    std::vector<int> cellLeads;      // WaveBlock positions, column by column; empty: the standard arrangement
    double fromSeconds = 0.0;        // the span drawn
    double toSeconds = paper::kStripSeconds;
    std::vector<double> beatSeconds; // beats to mark under the traces; empty: none
};

// The standard arrangement of a layout, column by column (3 x 4: I II III,
// aVR aVL aVF, V1 V2 V3, V4 V5 V6; 6 x 2: limb leads, then chest leads; 12 x 1:
// reading order).
std::vector<int> standardCellLeads(PlotLayout layout);

// Millimetres a cell offers either side of its baseline; above, less under its
// label, which covers the cell's first `labelSamples` samples.
struct CellRoom {
    double above, below, aboveUnderLabel;
    std::size_t labelSamples;
};

// The gain a lead is drawn at in a cell: the page's, or half of it when the
// samples [first, last) would leave the cell or run into its label.
double cellGain(const PlotPage& page, int lead, std::size_t first, std::size_t last, const CellRoom& room);

// Draws the page into `cr`, whose user units must be millimetres from the page's
// top left corner.
void drawEcgPage(cairo_t* cr, const PlotPage& page);

}  // namespace ecgcli
