// The printout: a drawing regression test against a committed reference image,
// and the tool's plots of real records: page size, every lead and the rhythm
// strip drawn where the record's samples put them, vector formats.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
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
                  const std::vector<std::int16_t>* unlike = nullptr) {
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
        const double xMillimetres = kTraceLeft + static_cast<double>(i) / 500.0 * kMillimetresPerSecond;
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
    for (int row = 0; row < 12; ++row) {
        const auto& samples = page.leads[static_cast<std::size_t>(ecgplug::host::kReadingOrder[static_cast<std::size_t>(row)])];
        const double baseline = kGridTop + row * 15.0 + 15.0 * 25.0 / 45.0;
        // 15 mm rows: the taller leads are drawn at half gain.
        EXPECT_GT(std::max(shareDrawn(drawn.get(), samples, 0, 5000, baseline, page.microvoltsPerUnit),
                           shareDrawn(drawn.get(), samples, 0, 5000, baseline, page.microvoltsPerUnit / 2)),
                  0.97)
            << "row " << row;
    }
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
