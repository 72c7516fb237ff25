/*
 * Draws one page of ECG paper with its header, the twelve leads in short segments and a
 * full-length rhythm strip. drawEcgPage runs the helpers from back to front: white page, grid,
 * header texts, then the pulses, traces and labels. The cairo context is their shared state:
 * drawTrace, drawCalibration and drawLabel use the colour and line style set before them, so the
 * order of the calls matters. All positions come from the paper constants, in millimetres with y
 * growing downwards.
 */
#include "ecg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ecgcli {

namespace {

using namespace paper;

// Components run from 0 to 1, the range cairo_set_source_rgb takes.
struct Colour {
    double red, green, blue;
};

constexpr Colour kPaper{1.0, 0.965, 0.955};
constexpr Colour kMinorLine{0.97, 0.76, 0.76};
constexpr Colour kMajorLine{0.88, 0.42, 0.42};
constexpr Colour kInk{0.05, 0.05, 0.08};
constexpr Colour kHeaderInk{0.15, 0.15, 0.2};

// Widths and font sizes are in user units, which drawEcgPage requires to be millimetres, so they
// keep their printed size at any resolution.
constexpr double kMinorLineWidth = 0.1;  // mm
constexpr double kMajorLineWidth = 0.22;
constexpr double kTraceWidth = 0.3;
constexpr double kLabelSize = 4.0;  // mm
constexpr double kHeaderSize = 4.2;
constexpr double kFooterSize = 3.0;
constexpr const char* kFont = "DejaVu Sans";

// The standard 3 x 4 arrangement, by WaveBlock position: rows I aVR V1 V4,
// II aVL V2 V5, III aVF V3 V6.
constexpr std::array<std::array<int, kLeadColumns>, kLeadRows> kArrangement = {{
    {0, 9, 2, 5},
    {1, 10, 3, 6},
    {8, 11, 4, 7},
}};
// Indexes both the samples and the lead names. The same lead also opens the second row of the
// arrangement.
constexpr int kRhythmLead = 1;  // II

void setColour(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

void drawGrid(cairo_t* cr) {
    setColour(cr, kPaper);
    cairo_rectangle(cr, kGridLeft, kGridTop, kGridWidth, kGridHeight);
    cairo_fill(cr);

    // Rounding keeps a quotient that lands just under a whole number from losing a line. With the
    // present sizes this gives 260 columns, 180 rows and 5 minor boxes to a major one.
    const int columns = static_cast<int>(std::lround(kGridWidth / kMinorBox));
    const int rows = static_cast<int>(std::lround(kGridHeight / kMinorBox));
    const int perMajor = static_cast<int>(std::lround(kMajorBox / kMinorBox));
    // Minor lines are stroked first so that the darker major lines cover them where they cross.
    for (const bool major : {false, true}) {
        setColour(cr, major ? kMajorLine : kMinorLine);
        cairo_set_line_width(cr, major ? kMajorLineWidth : kMinorLineWidth);
        for (int i = 0; i <= columns; ++i) {
            // Each line belongs to exactly one pass: 0, 5, 10 and so on to the major one, the rest
            // to the minor one. Both ends are included, so 260 columns need 261 lines.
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
        // One stroke per pass draws the whole collected path in a single colour and width, and
        // clears it for the next pass.
        cairo_stroke(cr);
    }
}

// 1 mV for 0.2 s, standing on the row's baseline.
void drawCalibration(cairo_t* cr, double baseline) {
    const double step = kMillimetresPerMillivolt;
    // The pulse runs from 20 mm to 28 mm on the page: a 1.5 mm foot, 0.2 s x 25 mm/s = 5 mm of
    // plateau and another 1.5 mm foot. It ends 0.5 mm before kTraceLeft at 28.5 mm.
    const double x = kGridLeft + 1.5;
    cairo_move_to(cr, x, baseline);
    cairo_line_to(cr, x + 1.5, baseline);
    cairo_line_to(cr, x + 1.5, baseline - step);
    cairo_line_to(cr, x + 1.5 + 0.2 * kMillimetresPerSecond, baseline - step);
    cairo_line_to(cr, x + 1.5 + 0.2 * kMillimetresPerSecond, baseline);
    cairo_line_to(cr, x + 3.0 + 0.2 * kMillimetresPerSecond, baseline);
    cairo_stroke(cr);
}

// Samples [first, last) of one lead, drawn from time `first` on.
void drawTrace(cairo_t* cr, const std::vector<std::int16_t>& samples, std::size_t first, std::size_t last,
               double baseline, double microvoltsPerUnit) {
    // A lead shorter than its segment is drawn as far as it goes, and one that ends before the
    // segment starts, or is empty, draws nothing.
    last = std::min(last, samples.size());
    if (first >= last) return;
    const double millimetresPerSample = kMillimetresPerSecond / ECGPLUG_WAVE_SAMPLE_RATE;
    // Microvolts become millivolts, then millimetres: at 2.5 microvolts per unit, 400 units are 1
    // mV and rise 10 mm.
    const double millimetresPerUnit = microvoltsPerUnit / 1000.0 * kMillimetresPerMillivolt;
    for (std::size_t i = first; i < last; ++i) {
        // The index counts from the start of the recording, not of the segment, and this alone
        // puts a segment in its column. At 500 Hz a sample takes 0.05 mm, so sample 1250 lands
        // 62.5 mm right of kTraceLeft, where the second column begins.
        const double x = kTraceLeft + static_cast<double>(i) * millimetresPerSample;
        // Subtracting makes positive voltages point up, since y grows downwards.
        const double y = baseline - samples[i] * millimetresPerUnit;
        if (i == first) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

void drawLabel(cairo_t* cr, double x, double baseline, std::string_view name) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kLabelSize);
    // Taking the baseline offset off again gives the top of the row, so the label stands 6 mm
    // below it, whatever the offset is.
    cairo_move_to(cr, x + 1.2, baseline - kBaselineBelowRowTop + 6.0);
    cairo_show_text(cr, std::string(name).c_str());
}

// Measures with the font face and size current in the context, so both must be set before the
// call. The advance also counts trailing spaces, which the ink extents leave out.
double textAdvance(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// A text that ends in "..." where it would pass `width`.
void drawFittedText(cairo_t* cr, double x, double y, double width, const std::string& text) {
    std::string shown = text;
    if (textAdvance(cr, shown) > width) {
        // The dots are measured together with the text, so the result fits including them. If not
        // even the dots fit, the text shrinks to nothing and they are drawn alone.
        while (!shown.empty() && textAdvance(cr, shown + "...") > width) {
            // Drop one whole UTF-8 character.
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
            // Removes the lead byte, or a plain ASCII character. For a two-byte character such as
            // C3 A9, the loop above has taken A9 and this takes C3.
            if (!shown.empty()) shown.pop_back();
        }
        shown += "...";
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, shown.c_str());
}

void drawHeader(cairo_t* cr, const PlotPage& page) {
    setColour(cr, kHeaderInk);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kHeaderSize);
    drawFittedText(cr, kGridLeft, kGridTop - 9.5, kGridWidth, page.header);

    cairo_set_font_size(cr, kFooterSize);
    // The text is a literal, so it has to change together with the paper constants and the sample
    // rate.
    const std::string scale = "25 mm/s   10 mm/mV   500 Hz";
    cairo_text_extents_t extents;
    cairo_text_extents(cr, scale.c_str(), &extents);
    // Starting one advance left of the grid's right edge aligns the scale to the right.
    cairo_move_to(cr, kGridLeft + kGridWidth - extents.x_advance, kGridTop - 2.5);
    cairo_show_text(cr, scale.c_str());
    // The footer shares the line with the scale and gives up its width plus a 5 mm gap, so the two
    // cannot run into each other.
    drawFittedText(cr, kGridLeft, kGridTop - 2.5, kGridWidth - extents.x_advance - 5.0, page.footer);
}

}  // namespace

void drawEcgPage(cairo_t* cr, const PlotPage& page) {
    // Paired with the restore at the end, so the caller gets back its own clip, colour and line
    // style.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawGrid(cr);
    drawHeader(cr, page);

    cairo_rectangle(cr, kGridLeft, kGridTop, kGridWidth, kGridHeight);
    // Large deflections and overlong strips are cut at the edge of the grid. The header stands
    // above the grid, so it has to be drawn before this.
    cairo_clip(cr);
    setColour(cr, kInk);
    cairo_set_line_width(cr, kTraceWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // 2.5 s at 500 Hz are 1250 samples, so column 2 covers samples 2500 to 3749 plus the joining
    // one.
    const auto columnSamples = static_cast<std::size_t>(kColumnSeconds * ECGPLUG_WAVE_SAMPLE_RATE);
    const double columnWidth = kColumnSeconds * kMillimetresPerSecond;
    for (int row = 0; row < kLeadRows; ++row) {
        const double baseline = rowBaseline(row);
        drawCalibration(cr, baseline);
        for (int column = 0; column < kLeadColumns; ++column) {
            const int lead = kArrangement[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const auto first = static_cast<std::size_t>(column) * columnSamples;
            // One sample more joins the segment to where the next column starts.
            drawTrace(cr, page.leads[static_cast<std::size_t>(lead)], first, first + columnSamples + 1, baseline,
                      page.microvoltsPerUnit);
            const double x = kTraceLeft + column * columnWidth;
            drawLabel(cr, x, baseline, kWaveBlockLeadNames[static_cast<std::size_t>(lead)]);
            // A 5 mm tick marks the change of lead; the first column needs none, as it follows the
            // calibration pulse.
            if (column > 0) {
                cairo_move_to(cr, x, baseline - 2.5);
                cairo_line_to(cr, x, baseline + 2.5);
                cairo_stroke(cr);
            }
        }
    }
    // Row index 3, one past the lead rows, gives 22 + 135 + 25 = 182 mm.
    const double rhythmBaseline = rowBaseline(kLeadRows);
    drawCalibration(cr, rhythmBaseline);
    const auto& rhythm = page.leads[kRhythmLead];
    // Ten seconds take 250 mm and end exactly at the grid's right edge, 278.5 mm.
    drawTrace(cr, rhythm, 0, rhythm.size(), rhythmBaseline, page.microvoltsPerUnit);
    drawLabel(cr, kTraceLeft, rhythmBaseline, kWaveBlockLeadNames[kRhythmLead]);
    cairo_restore(cr);
}

}  // namespace ecgcli
