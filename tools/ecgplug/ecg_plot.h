// The 12-lead printout: an A4 landscape page of ECG paper (1 mm and 5 mm grid) at
// 25 mm/s and 10 mm/mV, three rows of four 2.5 s leads, a full-length lead II
// rhythm strip, lead labels, a 1 mV calibration pulse per row and a header line
// with the record's date and texts. Drawn with cairo in millimetres.
#pragma once

#include <string>

#include <cairo.h>

#include "lead_names.h"

namespace ecgcli {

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

struct PlotPage {
    LeadSamples leads;               // raw units by WaveBlock position, 500 Hz
    double microvoltsPerUnit = 1.0;  // of the rhythm leads
    std::string header;              // the record's date and texts, UTF-8
    std::string footer;              // file name and the like, UTF-8
};

// Draws the page into `cr`, whose user units must be millimetres from the page's
// top left corner.
void drawEcgPage(cairo_t* cr, const PlotPage& page);

}  // namespace ecgcli
