// The printout: a drawing regression test against a committed reference image,
// measurements of the drawing (where traces, pulses and the damage notice lie),
// and the tool's plots of real records: page size, every lead and the rhythm
// strip drawn where the record's samples put them, vector formats.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli_harness.h"
#include "ecg_plot.h"
#include "fixture_records.h"
#include "host/microvolt_scale.h"
#include "plot_output.h"
#include "synthetic_ecg.h"

namespace clitest {
namespace {

using namespace ecgcli::paper;

constexpr double kTestDpi = 100.0;

// The drawing tests render in this process; free the font caches at the end so
// that a leak checker sees only real leaks.
class DrawingCaches : public testing::Environment {
public:
    void TearDown() override { ecgcli::releaseDrawingCaches(); }
};
[[maybe_unused]] testing::Environment* const kDrawingCaches = testing::AddGlobalTestEnvironment(new DrawingCaches);

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Surface readPng(const fs::path& path) {
    return Surface(cairo_image_surface_create_from_png(path.string().c_str()));
}

// 0xRRGGBB of pixel (x, y) of a 24- or 32-bit image surface.
std::uint32_t pixel(cairo_surface_t* image, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    std::uint32_t value;
    std::memcpy(&value, row + 4 * x, sizeof value);
    return value & 0xFFFFFFu;
}

// Trace ink, as opposed to the pink grid and the paper.
bool isInk(std::uint32_t rgb) { return (rgb >> 16 & 0xFF) < 110 && (rgb >> 8 & 0xFF) < 110 && (rgb & 0xFF) < 110; }

double pixelsOf(double millimetres) { return millimetres * kTestDpi / 25.4; }

// True when ink lies within `slack` pixels of (x, y).
bool inkNear(cairo_surface_t* image, double x, double y, int slack) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    for (int py = std::max(0, cy - slack); py <= std::min(height - 1, cy + slack); ++py)
        for (int px = std::max(0, cx - 1); px <= std::min(width - 1, cx + 1); ++px)
            if (isInk(pixel(image, px, py))) return true;
    return false;
}

// Share of the samples [first, last) of `samples`, drawn from time `first` on a
// row with baseline `baseline`, whose place on the page carries ink. With
// `unlike`, only the samples that lie 2 mm or more from unlike's, where both
// signals are flat (a steep stroke leaves ink over a tall span), are looked at.
double shareDrawn(cairo_surface_t* image, const std::vector<std::int16_t>& samples, std::size_t first,
                  std::size_t last, double baseline, double microvoltsPerUnit,
                  const std::vector<std::int16_t>* unlike = nullptr, std::size_t origin = 0) {
    const double millimetresPerUnit = microvoltsPerUnit / 1000.0 * kMillimetresPerMillivolt;
    std::size_t drawn = 0;
    std::size_t looked = 0;
    for (std::size_t i = first; i < last; i += unlike != nullptr ? 1 : 7) {
        if (unlike != nullptr) {
            const auto steep = [&](const std::vector<std::int16_t>& s) {
                return i == 0 || i + 1 >= s.size() || std::abs(s[i + 1] - s[i - 1]) * millimetresPerUnit > 0.3;
            };
            if (std::abs(samples[i] - (*unlike)[i]) * millimetresPerUnit < 2.0 || steep(samples) || steep(*unlike))
                continue;
        }
        const double yMillimetres = baseline - samples[i] * millimetresPerUnit;
        if (yMillimetres < kGridTop || yMillimetres > kGridTop + kGridHeight) continue;  // clipped
        const double xMillimetres = kTraceLeft + static_cast<double>(i - origin) / 500.0 * kMillimetresPerSecond;
        ++looked;
        if (inkNear(image, pixelsOf(xMillimetres), pixelsOf(yMillimetres), 2)) ++drawn;
    }
    return looked == 0 ? 0.0 : static_cast<double>(drawn) / static_cast<double>(looked);
}

TEST(PlotDrawing, MatchesTheCommittedReferenceImage) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    page.header = "2011-05-04 09:30   \u00b7   CLI000042   \u00b7   Doe^Jane   \u00b7   Sinus rhythm";
    page.footer = "synthetic.rec   Compact record";
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    const fs::path referencePath = fs::path(ECGPLUG_SOURCE_DIR) / "tests/cli/data/plot_reference.png";
    if (std::getenv("ECGPLUG_WRITE_PLOT_REFERENCE") != nullptr) {
        ASSERT_EQ(cairo_surface_write_to_png(drawn.get(), referencePath.string().c_str()), CAIRO_STATUS_SUCCESS);
        GTEST_SKIP() << "reference image written to " << referencePath;
    }
    const Surface reference = readPng(referencePath);
    ASSERT_EQ(cairo_surface_status(reference.get()), CAIRO_STATUS_SUCCESS) << "cannot read " << referencePath;
    const int width = cairo_image_surface_get_width(drawn.get());
    const int height = cairo_image_surface_get_height(drawn.get());
    ASSERT_EQ(cairo_image_surface_get_width(reference.get()), width);
    ASSERT_EQ(cairo_image_surface_get_height(reference.get()), height);

    // Antialiasing and font hinting may move a few edge pixels between cairo
    // builds; a moved trace, label or grid line changes thousands.
    std::size_t differing = 0;
    double totalDifference = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = pixel(drawn.get(), x, y);
            const std::uint32_t b = pixel(reference.get(), x, y);
            int worst = 0;
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
            totalDifference += worst;
            if (worst > 64) ++differing;
        }
    }
    const double pixels = static_cast<double>(width) * height;
    EXPECT_LT(static_cast<double>(differing) / pixels, 0.002) << differing << " pixels differ";
    EXPECT_LT(totalDifference / pixels, 0.5);
}

TEST(PlotDrawing, DrawsEachLeadOfTheLayoutWhereItsSamplesLie) {
    // The same check the record tests make, on known leads: each of the twelve
    // cells shows its own lead, and the strip shows lead II for all 10 s.
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    const int arrangement[3][4] = {{0, 9, 2, 5}, {1, 10, 3, 6}, {8, 11, 4, 7}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const auto& samples = page.leads[static_cast<std::size_t>(arrangement[row][column])];
            const auto first = static_cast<std::size_t>(column * 1250);
            EXPECT_GT(shareDrawn(drawn.get(), samples, first, first + 1250, rowBaseline(row), page.microvoltsPerUnit),
                      0.97)
                << "row " << row << " column " << column;
            // The same lead 3 mm higher does not fit the ink where it runs flat.
            std::vector<std::int16_t> raised = samples;
            const double unitsPerThreeMillimetres = 300.0 / page.microvoltsPerUnit;
            for (auto& value : raised) value = static_cast<std::int16_t>(value + unitsPerThreeMillimetres);
            EXPECT_LT(shareDrawn(drawn.get(), raised, first, first + 1250, rowBaseline(row), page.microvoltsPerUnit,
                                 &samples),
                      0.05);
        }
    }
    EXPECT_GT(shareDrawn(drawn.get(), page.leads[1], 0, 5000, rowBaseline(3), page.microvoltsPerUnit), 0.97);
}

TEST(PlotDrawing, ALeadThatWouldLeaveItsCellIsDrawnAtHalfGainInsideIt) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    auto& leadV2 = page.leads[3];  // row 1, third column: 5 s to 7.5 s
    for (std::size_t i = 3090; i < 3110; ++i) leadV2[i] = static_cast<std::int16_t>(4000.0 / page.microvoltsPerUnit);
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    EXPECT_GT(shareDrawn(drawn.get(), leadV2, 2500, 3750, rowBaseline(1), page.microvoltsPerUnit / 2), 0.97);
    // At full gain the 4 mV plateau would reach 15 mm into the row above.
    const double x = pixelsOf(kTraceLeft + 3100 / 500.0 * kMillimetresPerSecond);
    for (double y = rowBaseline(1) - 45.0 + 16.0; y < rowBaseline(1) - 25.0; y += 0.5)
        EXPECT_FALSE(inkNear(drawn.get(), x, pixelsOf(y), 0)) << y << " mm";
    // The other leads keep the page's gain.
    EXPECT_GT(shareDrawn(drawn.get(), page.leads[6], 3750, 5000, rowBaseline(1), page.microvoltsPerUnit), 0.97);
}

TEST(PlotDrawing, TwelveByOneShowsEachLeadInItsRowForTenSeconds) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    page.layout = {12, 1};
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    const ecgcli::PageBands bands = ecgcli::pageBands(page);
    ASSERT_EQ(bands.count, 12);
    ASSERT_DOUBLE_EQ(bands.height, 15.0);
    for (int row = 0; row < 12; ++row) {
        const auto& samples = page.leads[static_cast<std::size_t>(ecgplug::host::kReadingOrder[static_cast<std::size_t>(row)])];
        const double baseline = bands.baseline(row);
        // 15 mm rows: the taller leads are drawn at half gain.
        EXPECT_GT(std::max(shareDrawn(drawn.get(), samples, 0, 5000, baseline, page.microvoltsPerUnit),
                           shareDrawn(drawn.get(), samples, 0, 5000, baseline, page.microvoltsPerUnit / 2)),
                  0.97)
            << "row " << row;
    }
}

// The rows where the top of a calibration pulse lies: ink across the pulse's
// middle, in the calibration zone left of the traces, searched upwards from
// the baseline; the height above the baseline in mm, or -1 without ink.
double pulseHeight(cairo_surface_t* image, double baseline, double zoneTop) {
    const double x = kGridLeft + 1.5 + 1.5 + 2.5;  // the middle of a 5 mm wide pulse top
    // A line that straddles two pixel rows leaves both grey: darker than any grid line is enough.
    const auto shaded = [&](double at, int row) {
        const std::uint32_t rgb = pixel(image, static_cast<int>(std::lround(pixelsOf(at))), row);
        return (rgb >> 16 & 0xFF) < 190 && (rgb >> 8 & 0xFF) < 190 && (rgb & 0xFF) < 190;
    };
    for (int row = static_cast<int>(std::ceil(pixelsOf(zoneTop))); row < pixelsOf(baseline - 1.0); ++row) {
        // The top: shaded here and on either side along the top segment.
        if (shaded(x, row) && shaded(x - 1.5, row) && shaded(x + 1.5, row))
            return baseline - (row + 0.5) * 25.4 / kTestDpi;
    }
    return -1.0;
}

// Each lead's 1 mV pulse is as tall as that lead is drawn and inside its cell:
// the row's pulse at the gain of the row's first lead, whose trace lies there.
struct PulseCase {
    const char* name;
    ecgcli::PlotLayout layout;
    double gain;
};

class PlotPulses : public testing::TestWithParam<PulseCase> {};

TEST_P(PlotPulses, ShowTheirLeadsGainInsideTheirCells) {
    const PulseCase& tested = GetParam();
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    page.layout = tested.layout;
    page.millimetresPerMillivolt = tested.gain;
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    const ecgcli::PageBands bands = ecgcli::pageBands(page);
    const std::vector<int> leads = ecgcli::standardCellLeads(tested.layout);
    int halved = 0;
    for (int row = 0; row < tested.layout.rows; ++row) {
        const double top = kGridTop + row * bands.height;
        const double height = pulseHeight(drawn.get(), bands.baseline(row), top);
        // The cell's top is where the search starts: a pulse cut there reads as taller than the cell allows.
        ASSERT_GT(height, 0.0) << "row " << row;
        EXPECT_LT(height, bands.baseline(row) - top) << "row " << row << ": the pulse reaches the cell's top";
        const bool full = std::abs(height - tested.gain) < 0.5;  // two pixels: the line's width and antialiasing
        EXPECT_TRUE(full || std::abs(height - tested.gain / 2) < 0.5) << "row " << row << ": " << height << " mm";
        halved += full ? 0 : 1;
        // The first column's lead is drawn at the pulse's gain, for its first 2 s.
        const auto& samples = page.leads[static_cast<std::size_t>(leads[static_cast<std::size_t>(row)])];
        const double scale = page.microvoltsPerUnit * (full ? tested.gain : tested.gain / 2) / kMillimetresPerMillivolt;
        EXPECT_GT(shareDrawn(drawn.get(), samples, 200, 1000, bands.baseline(row), scale), 0.97) << "row " << row;
    }
    if (tested.gain == 20.0) {
        EXPECT_LT(halved, tested.layout.rows) << "every lead halved";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlotPulses,
                         testing::Values(PulseCase{"ThreeByFour", {3, 4}, 10.0},
                                         PulseCase{"SixByTwoAtGain20", {6, 2}, 20.0},
                                         PulseCase{"TwelveByOne", {12, 1}, 10.0}),
                         [](const testing::TestParamInfo<PulseCase>& param) { return std::string(param.param.name); });

TEST(PlotDrawing, ALeadAtAnotherGainThanTheOneBeforeItInTheRowGetsAPulseOfItsOwn) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    auto& leadV2 = page.leads[3];  // row 1, third column (5 s to 7.5 s): halved
    for (std::size_t i = 3090; i < 3110; ++i) leadV2[i] = static_cast<std::int16_t>(4000.0 / page.microvoltsPerUnit);
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    const double columnLeft = kTraceLeft + 2 * 62.5;
    // Within a pixel of the height: a line straddling two pixel rows leaves neither black.
    const auto inkAt = [&](double x, double millimetresUp) {
        return inkNear(drawn.get(), pixelsOf(x), pixelsOf(rowBaseline(1) - millimetresUp), 1);
    };
    // A 5 mm pulse (1 mV at half gain) at the third column's edge, 1 mm wide; and none 10 mm high.
    EXPECT_TRUE(inkAt(columnLeft + 0.5, 5.0));
    EXPECT_FALSE(inkAt(columnLeft + 0.5, 10.0));
    // The fourth column is back at the page's gain: a 10 mm pulse at its edge.
    EXPECT_TRUE(inkAt(columnLeft + 62.5 + 0.5, 10.0));
    // Where the gain stays, the edge keeps its 2.5 mm tick and no pulse.
    EXPECT_FALSE(inkAt(kTraceLeft + 62.5 + 0.5, 10.0));
}

TEST(PlotDrawing, TwelveByOneHalvesOnlyALeadThatCrossesItsNeighboursBaselinesByMoreThanTheMargin) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    page.layout = {12, 1};
    const ecgcli::PageBands bands = ecgcli::pageBands(page);
    const double pitch = bands.height;  // mm between neighbouring baselines
    // Rows 4 and 7 (aVL, V2): a plateau reaching past the row above's baseline,
    // once within the margin and once beyond it.
    const auto plateau = [&](int lead, double millimetres) {
        auto& samples = page.leads[static_cast<std::size_t>(lead)];
        const auto units = static_cast<std::int16_t>(millimetres / 10.0 * 1000.0 / page.microvoltsPerUnit);
        for (std::size_t i = 2490; i < 2510; ++i) samples[i] = units;
        return &samples;
    };
    const auto* within = plateau(ecgplug::host::kReadingOrder[4], pitch + kNeighbourMargin - 1.0);
    const auto* beyond = plateau(ecgplug::host::kReadingOrder[7], pitch + kNeighbourMargin + 1.0);
    const Surface drawn(ecgcli::renderPageImage(page, kTestDpi));
    EXPECT_GT(shareDrawn(drawn.get(), *within, 0, 5000, bands.baseline(4), page.microvoltsPerUnit), 0.97);
    EXPECT_LT(shareDrawn(drawn.get(), *beyond, 0, 5000, bands.baseline(7), page.microvoltsPerUnit), 0.9);
    EXPECT_GT(shareDrawn(drawn.get(), *beyond, 0, 5000, bands.baseline(7), page.microvoltsPerUnit / 2), 0.97);
    // The plateau within the margin is drawn where it reaches, past the row above's baseline.
    const double x = pixelsOf(kTraceLeft + 2500 / 500.0 * kMillimetresPerSecond);
    EXPECT_TRUE(inkNear(drawn.get(), x, pixelsOf(bands.baseline(4) - (pitch + kNeighbourMargin - 1.0)), 2));
}

// Pixels of a reddish ink (the damage notice) in a box of the page, in mm.
int damageInk(cairo_surface_t* image, double left, double top, double right, double bottom) {
    int found = 0;
    for (int y = static_cast<int>(pixelsOf(top)); y < static_cast<int>(pixelsOf(bottom)); ++y)
        for (int x = static_cast<int>(pixelsOf(left)); x < static_cast<int>(pixelsOf(right)); ++x) {
            const std::uint32_t rgb = pixel(image, x, y);
            const int red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
            if (red > 150 && green < 90 && blue < 90) ++found;
        }
    return found;
}

TEST(PlotDrawing, ADamagedRecordsPageSaysSoAcrossTheGridAndAboveTheHeader) {
    ecgcli::PlotPage page;
    page.leads = syntheticLeads(ecgplug::host::kRhythmMicrovoltsPerUnit);
    page.microvoltsPerUnit = ecgplug::host::kRhythmMicrovoltsPerUnit;
    page.header = "2011-05-04 09:30";
    const Surface intact(ecgcli::renderPageImage(page, kTestDpi));
    page.damage = "stored checksum 0x1234 differs from the record's bytes (0x1235)";
    const Surface damaged(ecgcli::renderPageImage(page, kTestDpi));
    // The header line: red text above the record's own header, none on an intact page.
    EXPECT_EQ(damageInk(intact.get(), kGridLeft, 0, kGridLeft + kGridWidth, kGridTop - 13.0), 0);
    EXPECT_GT(damageInk(damaged.get(), kGridLeft, 0, kGridLeft + kGridWidth, kGridTop - 13.0), 200);
    // The watermark: over the middle of the grid the pages differ in many
    // pixels, each more red than green; and they differ nowhere else.
    const int width = cairo_image_surface_get_width(intact.get());
    const int height = cairo_image_surface_get_height(intact.get());
    std::size_t inGrid = 0;
    std::size_t elsewhere = 0;
    std::size_t notRedder = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = pixel(intact.get(), x, y);
            const std::uint32_t b = pixel(damaged.get(), x, y);
            if (a == b) continue;
            const bool grid = x >= pixelsOf(kGridLeft) && x < pixelsOf(kGridLeft + kGridWidth) &&
                              y >= pixelsOf(kGridTop) && y < pixelsOf(kGridTop + kGridHeight);
            const bool header = y < pixelsOf(kGridTop - 13.0);
            if (grid) {
                ++inGrid;
                if (static_cast<int>(b >> 16 & 0xFF) - static_cast<int>(b >> 8 & 0xFF) < 30) ++notRedder;
            } else if (!header) {
                ++elsewhere;
            }
        }
    const double gridPixels = pixelsOf(kGridWidth) * pixelsOf(kGridHeight);
    EXPECT_GT(static_cast<double>(inGrid) / gridPixels, 0.04) << inGrid << " pixels";
    EXPECT_LT(static_cast<double>(notRedder) / static_cast<double>(inGrid), 0.05);
    EXPECT_EQ(elsewhere, 0u);
    // The traces stay readable under it: each row's first lead is still drawn.
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(shareDrawn(damaged.get(), page.leads[static_cast<std::size_t>(ecgcli::standardCellLeads({})[static_cast<std::size_t>(row)])],
                             0, 1250, rowBaseline(row), page.microvoltsPerUnit),
                  0.97);
}

class RecordPlot : public testing::Test {
protected:
    // Plots `record` to a PNG with the tool and checks the page and its traces
    // against the library's decoded leads.
    void checkPlot(const fs::path& record) {
        SCOPED_TRACE(record.string());
        const fs::path png = folder_ / "plot.png";
        const ToolRun run = runTool({"plot", record.string(), "-o", png.string(), "--dpi", "100"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Surface image = readPng(png);
        ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image.get()), 1169);   // 297 mm at 100 dpi
        EXPECT_EQ(cairo_image_surface_get_height(image.get()), 827);   // 210 mm

        LibraryView view(readBytes(record));
        ASSERT_TRUE(view.decode());
        const auto leadTwo = view.samples(3701);
        ASSERT_EQ(leadTwo.size(), 5000u);
        EXPECT_GT(shareDrawn(image.get(), leadTwo, 0, 5000, rowBaseline(3), ecgplug::host::kRhythmMicrovoltsPerUnit), 0.97)
            << "the rhythm strip does not show lead II";
        const auto leadOne = view.samples(3700);
        EXPECT_GT(shareDrawn(image.get(), leadOne, 0, 1250, rowBaseline(0), ecgplug::host::kRhythmMicrovoltsPerUnit), 0.97);
        // A lead that would leave its cell is drawn at half gain.
        const auto leadThree = view.samples(3702);  // V1: first row, third column
        EXPECT_GT(std::max(shareDrawn(image.get(), leadThree, 2500, 3750, rowBaseline(0), ecgplug::host::kRhythmMicrovoltsPerUnit),
                           shareDrawn(image.get(), leadThree, 2500, 3750, rowBaseline(0),
                                      ecgplug::host::kRhythmMicrovoltsPerUnit / 2)),
                  0.97);
        EXPECT_EQ(folder_.entries(), std::vector<std::string>{"plot.png"});
    }

    ScratchFolder folder_;
};

TEST_F(RecordPlot, WriterRecordsOfBothLayouts) {
    for (const auto layout : {ecgplug::RecordLayout::Compact, ecgplug::RecordLayout::Extended}) {
        ScratchFolder records;
        checkPlot(writeFixture(records, "fixture.rec", layout));
    }
}

TEST_F(RecordPlot, SampleRecords) {
    const auto samples = decodableSamples();
    if (samples.empty()) GTEST_SKIP() << "no decodable sample record in examples/";
    for (const fs::path& sample : samples) checkPlot(sample);
}

TEST_F(RecordPlot, VectorFormatsAreWholeDocumentsOfThePageSize) {
    ScratchFolder records;
    const fs::path record = writeFixture(records, "fixture.rec");
    const ToolRun svg = runTool({"plot", record.string(), "-o", (folder_ / "plot.svg").string()});
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    const std::string svgText = readText(folder_ / "plot.svg");
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    EXPECT_NE(svgText.find("width=\"297mm\" height=\"210mm\""), std::string::npos);
    EXPECT_EQ(svgText.substr(svgText.find_last_not_of("\n") - 5, 6), "</svg>");

    const ToolRun pdf = runTool({"plot", record.string(), "-o", (folder_ / "plot.PDF").string()});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    const std::string pdfText = readText(folder_ / "plot.PDF");
    EXPECT_EQ(pdfText.substr(0, 5), "%PDF-");
    EXPECT_NE(pdfText.find("/MediaBox [ 0 0 841.889764 595.275591 ]"), std::string::npos) << "A4 landscape";
    EXPECT_NE(pdfText.rfind("%%EOF"), std::string::npos);
}

TEST_F(RecordPlot, ChosenLeadsAreStackedStripsOfTheChosenSpan) {
    ScratchFolder records;
    const fs::path record = writeFixture(records, "fixture.rec");
    const fs::path png = folder_ / "plot.png";
    const ToolRun run = runTool({"plot", record.string(), "-o", png.string(), "--dpi", "100", "--leads", "II,V1,V5",
                                 "--from", "2", "--to", "6"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Surface image = readPng(png);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    LibraryView view(readBytes(record));
    ASSERT_TRUE(view.decode());
    const std::uint16_t items[] = {3701, 3702, 3706};  // II, V1, V5
    for (int strip = 0; strip < 3; ++strip) {
        SCOPED_TRACE(strip);
        // Samples 1000 to 3000 (2 s to 6 s) from the strip's left edge, in the
        // band a 3 x 4 row takes (at the page's gain or, if it would leave its room, half of it).
        const auto samples = view.samples(items[strip]);
        const double scale = ecgplug::host::kRhythmMicrovoltsPerUnit;
        EXPECT_GT(std::max(shareDrawn(image.get(), samples, 1000, 3000, rowBaseline(strip), scale, nullptr, 1000),
                           shareDrawn(image.get(), samples, 1000, 3000, rowBaseline(strip), scale / 2, nullptr, 1000)),
                  0.97);
        // Nothing past 6 s: the strip ends with its span.
        const double end = kTraceLeft + 4.0 * kMillimetresPerSecond + 1.0;
        for (double x = end; x < kGridLeft + kGridWidth; x += 1.0)
            for (double y = rowBaseline(strip) - 15.0; y < rowBaseline(strip) + 15.0; y += 0.5)
                ASSERT_FALSE(inkNear(image.get(), pixelsOf(x), pixelsOf(y), 0)) << x << " mm, " << y << " mm";
    }
    // Three strips, three pulses: none below the third strip's band.
    for (double x = kGridLeft + 1.0; x < kTraceLeft - 0.5; x += 0.5)
        for (double y = kGridTop + 3 * kRowHeight + 1.0; y < kGridTop + kGridHeight; y += 0.5)
            ASSERT_FALSE(inkNear(image.get(), pixelsOf(x), pixelsOf(y), 0)) << x << " mm, " << y << " mm";
}

TEST_F(RecordPlot, ADamagedRecordPlotsWithTheNoticeInEveryFormat) {
    ScratchFolder records;
    const fs::path record = writeFixture(records, "fixture.rec");
    Bytes damaged = readBytes(record);
    damaged[damaged.size() - 10] ^= 0xFF;  // a stream byte: the stored checksum no longer matches
    const fs::path broken = records / "damaged.rec";
    writeBytes(broken, damaged);
    const ToolRun png = runTool({"plot", broken.string(), "-o", (folder_ / "plot.png").string(), "--dpi", "100"});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_NE(png.err.find("checksum"), std::string::npos) << png.err;
    const Surface image = readPng(folder_ / "plot.png");
    EXPECT_GT(damageInk(image.get(), kGridLeft, 0, kGridLeft + kGridWidth, kGridTop - 13.0), 200);
    EXPECT_GT(damageInk(image.get(), kGridLeft, kGridTop, kGridLeft + kGridWidth, kGridTop + kGridHeight), 0);
    ASSERT_EQ(runTool({"plot", record.string(), "-o", (folder_ / "intact.png").string(), "--dpi", "100"}).exitCode, 0);
    EXPECT_EQ(damageInk(readPng(folder_ / "intact.png").get(), kGridLeft, 0, kGridLeft + kGridWidth, kGridTop - 13.0), 0);

    // The vector pages carry the red of the notice, see-through for the
    // watermark, and the PDF says why in its subject (UTF-16 in hex).
    std::string subject = "/Subject <FEFF";
    for (const char c : std::string("CHECKSUM FAILED")) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        subject += hex;
    }
    for (const bool isDamaged : {true, false}) {
        const fs::path input = isDamaged ? broken : record;
        ASSERT_EQ(runTool({"plot", input.string(), "-o", (folder_ / "page.svg").string()}).exitCode, 0);
        const std::string svg = readText(folder_ / "page.svg");
        EXPECT_EQ(svg.find("rgb(80%,5%,5%)") != std::string::npos, isDamaged);
        EXPECT_EQ(svg.find("opacity:0.3;") != std::string::npos, isDamaged);
        ASSERT_EQ(runTool({"plot", input.string(), "-o", (folder_ / "page.pdf").string()}).exitCode, 0);
        EXPECT_EQ(readText(folder_ / "page.pdf").find(subject) != std::string::npos, isDamaged);
    }
}

TEST_F(RecordPlot, UnwritableOutputLeavesNothing) {
    ScratchFolder records;
    const fs::path record = writeFixture(records, "fixture.rec");
    const fs::path missingFolder = folder_ / "no-such-folder" / "plot.png";
    const ToolRun run = runTool({"plot", record.string(), "-o", missingFolder.string()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("cannot create a file in"), std::string::npos) << run.err;
    EXPECT_TRUE(folder_.entries().empty());
}

}  // namespace
}  // namespace clitest
