// The 12-lead printout: an A4 landscape page of ECG paper (1 mm and 5 mm grid),
// by default at 25 mm/s and 10 mm/mV, three rows of four 2.5 s leads and a
// full-length lead II rhythm strip (or 6 x 2, or 12 x 1 leads, or chosen leads
// as stacked full-width strips), lead labels, 1 mV calibration pulses, optional
// beat marks and a header line with the record's date and texts. A trace stays
// inside its cell and off its label; in a single column of strips it may reach
// past its neighbours' baselines by up to kNeighbourMargin, as paper ECGs
// overlap. A lead that would go further is drawn at half gain, its label says
// so and a pulse of its own shows its gain; every pulse stays inside its cell.
// A damaged record's page says so across the grid and above the header.
// Drawn with cairo in millimetres.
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

// How far past a neighbouring strip's baseline a trace in a single column of
// strips may reach before it is halved.
inline constexpr double kNeighbourMargin = 2.5;  // mm
// Room a calibration pulse keeps from the top of its cell.
inline constexpr double kPulseHeadroom = 0.5;    // mm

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
    std::string damage;              // why the record is not to be trusted (its checksum); empty: intact
};

// Where the bands (rows) of a page lie: each band's height and its baseline
// below the band's top. Rows are at most kRowHeight tall, so that a few chosen
// strips stack from the top as the 3 x 4 rows do; the baseline sits low enough
// for a 1 mV pulse at the page's gain where the band allows.
struct PageBands {
    int count = 0;
    double height = 0.0;
    double baselineBelowTop = 0.0;
    double baseline(int band) const { return paper::kGridTop + band * height + baselineBelowTop; }
};
PageBands pageBands(const PlotPage& page);

// The standard arrangement of a layout, column by column (3 x 4: I II III,
// aVR aVL aVF, V1 V2 V3, V4 V5 V6; 6 x 2: limb leads, then chest leads; 12 x 1:
// reading order).
std::vector<int> standardCellLeads(PlotLayout layout);

// Millimetres a cell offers either side of its baseline; above, less under its
// label, which covers the cell's first `labelSamples` samples; and the height
// its calibration pulse may take.
struct CellRoom {
    double above, below, aboveUnderLabel;
    std::size_t labelSamples;
    double pulse;
};

// The gain a lead is drawn at in a cell: the page's, or half of it when the
// samples [first, last) would leave the cell's room, run into its label, or
// the 1 mV pulse at that gain would not fit.
double cellGain(const PlotPage& page, int lead, std::size_t first, std::size_t last, const CellRoom& room);

// Draws the page into `cr`, whose user units must be millimetres from the page's
// top left corner.
void drawEcgPage(cairo_t* cr, const PlotPage& page);

}  // namespace ecgcli
