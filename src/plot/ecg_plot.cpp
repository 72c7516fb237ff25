#include "ecg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace ecgcli {

namespace {

using namespace paper;

struct Colour {
    double red, green, blue;
};

constexpr Colour kPaper{1.0, 0.965, 0.955};
constexpr Colour kMinorLine{0.97, 0.76, 0.76};
constexpr Colour kMajorLine{0.88, 0.42, 0.42};
constexpr Colour kInk{0.05, 0.05, 0.08};
constexpr Colour kHeaderInk{0.15, 0.15, 0.2};

constexpr double kMinorLineWidth = 0.1;  // mm
constexpr double kMajorLineWidth = 0.22;
constexpr double kTraceWidth = 0.3;
constexpr double kLabelSize = 4.0;  // mm
constexpr double kHeaderSize = 4.2;
constexpr double kFooterSize = 3.0;
constexpr const char* kFont = "DejaVu Sans";

constexpr int kRhythmLead = 1;  // II
constexpr double kLabelBoxHeight = 7.5;  // mm below a cell's top that its label owns
constexpr Colour kBeatMark{0.1, 0.3, 0.75};
constexpr Colour kDamageInk{0.8, 0.05, 0.05};
constexpr double kWatermarkAlpha = 0.3;
constexpr double kWatermarkSize = 24.0;  // mm
constexpr const char* kWatermark = "CHECKSUM FAILED";
constexpr double kInCellPulseWidth = 1.0;  // mm: a pulse inside a row, where a lead's gain changes

void setColour(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

void drawGrid(cairo_t* cr) {
    setColour(cr, kPaper);
    cairo_rectangle(cr, kGridLeft, kGridTop, kGridWidth, kGridHeight);
    cairo_fill(cr);

    const int columns = static_cast<int>(std::lround(kGridWidth / kMinorBox));
    const int rows = static_cast<int>(std::lround(kGridHeight / kMinorBox));
    const int perMajor = static_cast<int>(std::lround(kMajorBox / kMinorBox));
    for (const bool major : {false, true}) {
        setColour(cr, major ? kMajorLine : kMinorLine);
        cairo_set_line_width(cr, major ? kMajorLineWidth : kMinorLineWidth);
        for (int i = 0; i <= columns; ++i) {
            if ((i % perMajor == 0) != major) continue;
            const double x = kGridLeft + i * kMinorBox;
            cairo_move_to(cr, x, kGridTop);
            cairo_line_to(cr, x, kGridTop + kGridHeight);
        }
        for (int i = 0; i <= rows; ++i) {
            if ((i % perMajor == 0) != major) continue;
            const double y = kGridTop + i * kMinorBox;
            cairo_move_to(cr, kGridLeft, y);
            cairo_line_to(cr, kGridLeft + kGridWidth, y);
        }
        cairo_stroke(cr);
    }
}

// 1 mV for 0.2 s at the gain of the row's first lead and the page's speed,
// standing on the row's baseline left of the traces.
void drawCalibration(cairo_t* cr, double baseline, double gain, const PlotPage& page) {
    const double width = std::min(0.2 * page.millimetresPerSecond, kCalibrationWidth - 3.5);
    const double x = kGridLeft + 1.5;
    cairo_move_to(cr, x, baseline);
    cairo_line_to(cr, x + 1.5, baseline);
    cairo_line_to(cr, x + 1.5, baseline - gain);
    cairo_line_to(cr, x + 1.5 + width, baseline - gain);
    cairo_line_to(cr, x + 1.5 + width, baseline);
    cairo_line_to(cr, x + 3.0 + width, baseline);
    cairo_stroke(cr);
}

// A narrow 1 mV pulse at a cell's left edge, for a lead drawn at another gain
// than the lead before it in the row.
void drawInCellPulse(cairo_t* cr, double x, double baseline, double gain) {
    cairo_move_to(cr, x, baseline);
    cairo_line_to(cr, x, baseline - gain);
    cairo_line_to(cr, x + kInCellPulseWidth, baseline - gain);
    cairo_line_to(cr, x + kInCellPulseWidth, baseline);
    cairo_stroke(cr);
}

// The 2.5 mm tick where one column's trace gives way to the next's.
void drawColumnTick(cairo_t* cr, double x, double baseline) {
    cairo_move_to(cr, x, baseline - 2.5);
    cairo_line_to(cr, x, baseline + 2.5);
    cairo_stroke(cr);
}

// One cell of the page: where it lies, which stretch of time it shows, and
// (in a single column of strips) the band it is in.
struct Cell {
    double left, top, width, height, baseline;
    double firstSecond, seconds;
    int band = 0;
};

std::size_t sampleAt(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, std::round(seconds * ECGPLUG_WAVE_SAMPLE_RATE)));
}

// Samples [first, last) of one lead from the cell's first second on, at `gain` mm/mV.
void drawTrace(cairo_t* cr, const std::vector<std::int16_t>& samples, std::size_t first, std::size_t last,
               const Cell& cell, const PlotPage& page, double gain) {
    last = std::min(last, samples.size());
    if (first >= last) return;
    const double millimetresPerSample = page.millimetresPerSecond / ECGPLUG_WAVE_SAMPLE_RATE;
    const double millimetresPerUnit = page.microvoltsPerUnit / 1000.0 * gain;
    const double start = cell.firstSecond * ECGPLUG_WAVE_SAMPLE_RATE;
    for (std::size_t i = first; i < last; ++i) {
        const double x = cell.left + (static_cast<double>(i) - start) * millimetresPerSample;
        const double y = cell.baseline - samples[i] * millimetresPerUnit;
        if (i == first) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

// The label at the cell's top left; its box, which no trace enters.
void drawLabel(cairo_t* cr, const Cell& cell, const std::string& text) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kLabelSize);
    cairo_move_to(cr, cell.left + 1.2, cell.top + 6.0);
    cairo_show_text(cr, text.c_str());
}

double labelWidth(cairo_t* cr, const std::string& text) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kLabelSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return 1.2 + extents.x_advance + 1.0;
}

// Clips to the room of a cell (`room` above and below its baseline), less its
// label's box unless `labelBoxWidth` is 0.
void clipToRoom(cairo_t* cr, const Cell& cell, const CellRoom& room, double labelBoxWidth) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, cell.left, cell.baseline - room.above, cell.width, room.above + room.below);
    if (labelBoxWidth > 0.0) cairo_rectangle(cr, cell.left, cell.top, labelBoxWidth, kLabelBoxHeight);
    cairo_clip(cr);
}

// A strip's label over whatever trace runs beneath it, on a veil of paper
// that leaves the trace visible.
void drawVeiledLabel(cairo_t* cr, const Cell& cell, const std::string& text) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, kPaper.red, kPaper.green, kPaper.blue, 0.75);
    cairo_rectangle(cr, cell.left, cell.top + 1.5, labelWidth(cr, text), kLabelBoxHeight - 2.0);
    cairo_fill(cr);
    cairo_restore(cr);
    drawLabel(cr, cell, text);
}

void drawBeatMarks(cairo_t* cr, const Cell& cell, const PlotPage& page) {
    if (page.beatSeconds.empty()) return;
    cairo_save(cr);
    setColour(cr, kBeatMark);
    cairo_set_line_width(cr, 0.4);
    for (const double beat : page.beatSeconds) {
        if (beat < cell.firstSecond || beat >= cell.firstSecond + cell.seconds) continue;
        const double x = cell.left + (beat - cell.firstSecond) * page.millimetresPerSecond;
        cairo_move_to(cr, x, cell.top + cell.height - 2.0);
        cairo_line_to(cr, x, cell.top + cell.height - 0.4);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The widest label a cell may carry: a halved lead's.
std::string halvedLabel(int lead) {
    return std::string(kWaveBlockLeadNames[static_cast<std::size_t>(lead)]) + " \u00d7\u00bd";
}

// One lead in one cell: within its room, off its label, at half gain if need
// be; the gain it was drawn at. `bands` is set for a single column of strips,
// whose traces may reach past the neighbouring baselines by kNeighbourMargin
// and pass under the labels, which the caller draws over them afterwards.
double drawLeadCell(cairo_t* cr, const PlotPage& page, const Cell& cell, int lead, bool joinNext,
                    const PageBands* bands, std::string& label) {
    const std::size_t first = sampleAt(cell.firstSecond);
    // One sample more joins the segment to where the next column starts.
    const std::size_t last = sampleAt(cell.firstSecond + cell.seconds) + (joinNext ? 1 : 0);
    const std::string name(kWaveBlockLeadNames[static_cast<std::size_t>(lead)]);
    const std::string halved = halvedLabel(lead);
    const double boxWidth = labelWidth(cr, halved);
    CellRoom room{cell.baseline - cell.top, cell.top + cell.height - cell.baseline,
                  cell.baseline - cell.top - kLabelBoxHeight,
                  static_cast<std::size_t>(std::ceil(boxWidth / page.millimetresPerSecond *
                                                     ECGPLUG_WAVE_SAMPLE_RATE)) + 1,
                  cell.baseline - cell.top - kPulseHeadroom};
    if (bands != nullptr) {
        const double gridBottom = kGridTop + kGridHeight;
        room.above = cell.band == 0 ? cell.baseline - kGridTop
                                    : cell.baseline - bands->baseline(cell.band - 1) + kNeighbourMargin;
        room.below = cell.band + 1 == bands->count
                         ? gridBottom - cell.baseline
                         : bands->baseline(cell.band + 1) - cell.baseline + kNeighbourMargin;
        room.aboveUnderLabel = room.above;
    }
    const double gain = cellGain(page, lead, first, last, room);
    label = gain < page.millimetresPerMillivolt ? halved : name;
    clipToRoom(cr, cell, room, bands != nullptr ? 0.0 : labelWidth(cr, label));
    drawTrace(cr, page.leads[static_cast<std::size_t>(lead)], first, last, cell, page, gain);
    cairo_restore(cr);
    if (bands == nullptr) drawLabel(cr, cell, label);
    drawBeatMarks(cr, cell, page);
    return gain;
}

// Across the grid, in red and see-through: the record's checksum failed.
void drawWatermark(cairo_t* cr) {
    cairo_save(cr);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kWatermarkSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, kWatermark, &extents);
    cairo_translate(cr, kGridLeft + kGridWidth / 2.0, kGridTop + kGridHeight / 2.0);
    cairo_rotate(cr, -std::atan2(kGridHeight, kGridWidth));
    cairo_set_source_rgba(cr, kDamageInk.red, kDamageInk.green, kDamageInk.blue, kWatermarkAlpha);
    cairo_move_to(cr, -(extents.x_bearing + extents.width / 2.0), -(extents.y_bearing + extents.height / 2.0));
    cairo_show_text(cr, kWatermark);
    cairo_restore(cr);
}

double textAdvance(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// A text that ends in "..." where it would pass `width`.
void drawFittedText(cairo_t* cr, double x, double y, double width, const std::string& text) {
    std::string shown = text;
    if (textAdvance(cr, shown) > width) {
        while (!shown.empty() && textAdvance(cr, shown + "...") > width) {
            // Drop one whole UTF-8 character.
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
            if (!shown.empty()) shown.pop_back();
        }
        shown += "...";
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, shown.c_str());
}

void drawHeader(cairo_t* cr, const PlotPage& page) {
    if (!page.damage.empty()) {
        setColour(cr, kDamageInk);
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, kHeaderSize);
        drawFittedText(cr, kGridLeft, kGridTop - 15.5, kGridWidth,
                       std::string(kWatermark) + " - the record is damaged, its traces may be wrong: " +
                           page.damage);
    }
    setColour(cr, kHeaderInk);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kHeaderSize);
    drawFittedText(cr, kGridLeft, kGridTop - 9.5, kGridWidth, page.header);

    cairo_set_font_size(cr, kFooterSize);
    char scale[64];
    std::snprintf(scale, sizeof scale, "%g mm/s   %g mm/mV   500 Hz", page.millimetresPerSecond,
                  page.millimetresPerMillivolt);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, scale, &extents);
    cairo_move_to(cr, kGridLeft + kGridWidth - extents.x_advance, kGridTop - 2.5);
    cairo_show_text(cr, scale);
    drawFittedText(cr, kGridLeft, kGridTop - 2.5, kGridWidth - extents.x_advance - 5.0, page.footer);
}

// The furthest a lead's samples [first, last) reach above and below its baseline, in mm at `gain`.
std::pair<double, double> reach(const PlotPage& page, int lead, std::size_t first, std::size_t last, double gain) {
    const auto& samples = page.leads[static_cast<std::size_t>(lead)];
    last = std::min(last, samples.size());
    double up = 0.0;
    double down = 0.0;
    const double millimetresPerUnit = page.microvoltsPerUnit / 1000.0 * gain;
    for (std::size_t i = first; i < last; ++i) {
        up = std::max(up, samples[i] * millimetresPerUnit);
        down = std::max(down, -samples[i] * millimetresPerUnit);
    }
    return {up, down};
}

}  // namespace

std::vector<int> standardCellLeads(PlotLayout layout) {
    if (layout.columns == 4) return {0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7};  // I II III, aVR aVL aVF, V1.., V4..
    return {kReadingOrder.begin(), kReadingOrder.end()};  // 6 x 2 and 12 x 1 read down the columns
}

double cellGain(const PlotPage& page, int lead, std::size_t first, std::size_t last, const CellRoom& room) {
    const double gain = page.millimetresPerMillivolt;
    const std::size_t labelEnd = std::min(last, first + room.labelSamples);
    const auto [upUnderLabel, downUnderLabel] = reach(page, lead, first, labelEnd, gain);
    const auto [up, down] = reach(page, lead, labelEnd, last, gain);
    const bool fits = upUnderLabel <= room.aboveUnderLabel && up <= room.above &&
                      std::max(down, downUnderLabel) <= room.below && gain <= room.pulse;
    return fits ? gain : gain / 2.0;
}

PageBands pageBands(const PlotPage& page) {
    const PlotLayout layout = page.layout;
    const bool strip = layout.rows == kLeadRows && layout.columns == kLeadColumns;
    PageBands bands;
    bands.count = layout.rows + (strip ? 1 : 0);
    bands.height = std::min(kRowHeight, kGridHeight / bands.count);
    const double usual = bands.height * (kBaselineBelowRowTop / kRowHeight);
    const double forPulse = std::min(bands.height - 2.0, page.millimetresPerMillivolt + kPulseHeadroom);
    bands.baselineBelowTop = std::max(usual, forPulse);
    return bands;
}

void drawEcgPage(cairo_t* cr, const PlotPage& page) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawGrid(cr);
    drawHeader(cr, page);

    cairo_rectangle(cr, kGridLeft, kGridTop, kGridWidth, kGridHeight);
    cairo_clip(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, kTraceWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    const PlotLayout layout = page.layout;
    const bool strip = layout.rows == kLeadRows && layout.columns == kLeadColumns;
    const PageBands bands = pageBands(page);
    const double rowHeight = bands.height;
    const double baselineBelowTop = bands.baselineBelowTop;
    const PageBands* strips = layout.columns == 1 ? &bands : nullptr;
    const double traceWidth = kGridWidth - kCalibrationWidth;
    const double columnWidth = traceWidth / layout.columns;
    const double span = std::max(0.0, page.toSeconds - page.fromSeconds);
    const double columnSeconds = std::min(columnWidth / page.millimetresPerSecond, span / layout.columns);
    const std::vector<int> leads = page.cellLeads.empty() ? standardCellLeads(layout) : page.cellLeads;

    std::vector<std::pair<Cell, std::string>> stripLabels;
    for (int row = 0; row < layout.rows; ++row) {
        const double top = kGridTop + row * rowHeight;
        double previousGain = 0.0;
        for (int column = 0; column < layout.columns; ++column) {
            const auto index = static_cast<std::size_t>(column * layout.rows + row);
            if (index >= leads.size()) continue;
            const Cell cell{kTraceLeft + column * columnWidth, top, columnWidth, rowHeight, top + baselineBelowTop,
                            page.fromSeconds + column * columnSeconds, columnSeconds, row};
            std::string label;
            const double gain = drawLeadCell(cr, page, cell, leads[index], column + 1 < layout.columns, strips, label);
            if (strips != nullptr) stripLabels.emplace_back(cell, label);
            // Each lead's pulse shows its own gain: the row's pulse the first
            // lead's, a pulse in the row each change of gain after it.
            if (column == 0) drawCalibration(cr, cell.baseline, gain, page);
            else if (gain != previousGain) drawInCellPulse(cr, cell.left, cell.baseline, gain);
            else drawColumnTick(cr, cell.left, cell.baseline);
            previousGain = gain;
        }
    }
    if (strip) {
        const double top = kGridTop + layout.rows * rowHeight;
        const Cell cell{kTraceLeft, top, traceWidth, rowHeight, top + baselineBelowTop, page.fromSeconds,
                        std::min(traceWidth / page.millimetresPerSecond, span), layout.rows};
        std::string label;
        drawCalibration(cr, cell.baseline, drawLeadCell(cr, page, cell, kRhythmLead, false, nullptr, label), page);
    }
    for (const auto& [cell, label] : stripLabels) drawVeiledLabel(cr, cell, label);
    if (!page.damage.empty()) drawWatermark(cr);
    cairo_restore(cr);
}

}  // namespace ecgcli
