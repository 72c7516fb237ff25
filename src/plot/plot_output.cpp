/*
 * Turns drawn pages into PNG, SVG or PDF bytes in memory and hands them to the file writer only
 * once they are complete. Each format gets its own cairo surface, scaled so that drawEcgPage can
 * work in millimetres, and cairo's output goes piece by piece into the caller's byte vector. Bytes
 * are appended, so a caller that wants exactly one file passes an empty vector, and after a
 * failure the vector may hold part of a picture. Cairo keeps the first error in its objects, so
 * the status is checked after drawing and not at each call.
 */
#include "plot_output.h"

#include <cmath>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>

#include "host/pending_file.h"

namespace ecgcli {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// PDF surfaces are measured in points, 72 to the inch: about 2.835 points per millimetre, so 100
// mm become about 283.5 points.
constexpr double kPointsPerMillimetre = 72.0 / kMillimetresPerInch;

// The page is drawn into memory and written in one piece: a file (or a FIFO,
// or standard output) sees either the whole picture or nothing.
cairo_status_t appendToBytes(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo calls this many times for one picture, so each piece goes behind the ones before it.
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::string lowerExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    // A slash behind the last dot means the dot belongs to a directory: "runs.v2/plot" has no
    // extension, while "runs.v2/plot.PNG" gives "png".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Draws vector pages (SVG or PDF) whose surface units are `unitsPerMillimetre`.
cairo_status_t drawVectorPages(cairo_surface_t* surface, std::span<const PlotPage> pages, double unitsPerMillimetre) {
    cairo_t* cr = cairo_create(surface);
    // The scale is set once for all pages. cairo_show_page does not reset it, so drawEcgPage must
    // leave the transform as it found it, or later pages come out displaced or resized.
    cairo_scale(cr, unitsPerMillimetre, unitsPerMillimetre);
    for (const PlotPage& page : pages) {
        drawEcgPage(cr, page);
        cairo_show_page(cr);
    }
    // Read before the context is destroyed, since a drawing error is kept there.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the document through the stream callback, so the surface's
    // status is final only afterwards. The caller still has to destroy the surface.
    cairo_surface_finish(surface);
    return status != CAIRO_STATUS_SUCCESS ? status : cairo_surface_status(surface);
}

}  // namespace

std::optional<PlotFormat> plotFormatOf(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "png") return PlotFormat::Png;
    if (extension == "svg") return PlotFormat::Svg;
    if (extension == "pdf") return PlotFormat::Pdf;
    return std::nullopt;
}

int pagePixels(double millimetres, double dpi) {
    // Rounds to the nearest pixel: 100 mm at 300 dpi is 1181.1, so 1181 pixels.
    return static_cast<int>(std::lround(millimetres * dpi / kMillimetresPerInch));
}

cairo_surface_t* renderPageImage(const PlotPage& page, double dpi) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pagePixels(paper::kPageWidth, dpi),
                                                          pagePixels(paper::kPageHeight, dpi));
    // If the surface could not be made, cairo returns one in an error state instead of null, and
    // drawing on it does nothing; callers must check its status.
    cairo_t* cr = cairo_create(surface);
    const double pixelsPerMillimetre = dpi / kMillimetresPerInch;
    cairo_scale(cr, pixelsPerMillimetre, pixelsPerMillimetre);
    drawEcgPage(cr, page);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool plotBytes(const PlotPage& page, PlotFormat format, double dpi, std::vector<unsigned char>& bytes,
               std::string& error) {
    // The dpi matters to PNG alone; PDF and SVG keep their size in millimetres.
    if (format == PlotFormat::Pdf) return pdfBytes(std::span(&page, 1), bytes, error);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    cairo_surface_t* surface = nullptr;
    if (format == PlotFormat::Png) {
        surface = renderPageImage(page, dpi);
        status = cairo_surface_status(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, appendToBytes, &bytes);
    } else {
        // Sized in millimetres, so that the SVG states the page's real size.
        surface = cairo_svg_surface_create_for_stream(appendToBytes, &bytes, paper::kPageWidth, paper::kPageHeight);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_MM);
        // One surface unit is already a millimetre here, hence the scale of 1.
        status = drawVectorPages(surface, std::span(&page, 1), 1.0);
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the plot: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool pdfBytes(std::span<const PlotPage> pages, std::vector<unsigned char>& bytes, std::string& error) {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToBytes, &bytes,
                                                                   paper::kPageWidth * kPointsPerMillimetre,
                                                                   paper::kPageHeight * kPointsPerMillimetre);
    // A viewer's document properties say so too.
    std::string damage;
    // Notices of several damaged pages are joined with "; ", and intact pages add nothing.
    for (const PlotPage& page : pages)
        if (!page.damage.empty()) damage += (damage.empty() ? "" : "; ") + page.damage;
    if (!damage.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT,
                                       ("CHECKSUM FAILED - damaged record: " + damage).c_str());
    // This finishes the surface, so the metadata has to be set before it.
    const cairo_status_t status = drawVectorPages(surface, pages, kPointsPerMillimetre);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the plot: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool writePlot(const PlotPage& page, const std::string& path, PlotFormat format, double dpi, std::string& error,
               bool force) {
    std::vector<unsigned char> bytes;
    // The file is touched only when drawing succeeded; otherwise the error from plotBytes stands.
    return plotBytes(page, format, dpi, bytes, error) && writeWholeFile(path, bytes, error, force);
}

void releaseDrawingCaches() {
    // Cairo goes first because its cached fonts hold fontconfig objects. No cairo object may be
    // alive at this point.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace ecgcli
