// A PlotPage into a PNG, SVG or PDF file, written whole or not at all, or into
// memory; pages into one PDF.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <cairo.h>

#include "ecg_plot.h"

namespace ecgcli {

enum class PlotFormat { Png, Svg, Pdf };

// The format a file name asks for by its extension (.png, .svg, .pdf), if any.
std::optional<PlotFormat> plotFormatOf(const std::string& path);

// Pixels of a PNG page at `dpi` dots per inch.
int pagePixels(double millimetres, double dpi);

// Renders into an image surface of pagePixels() x pagePixels() at `dpi`; the
// caller destroys it. For tests and for the PNG output.
cairo_surface_t* renderPageImage(const PlotPage& page, double dpi);

// The page as the bytes of a PNG (at `dpi`), SVG or PDF file; false with `error`.
bool plotBytes(const PlotPage& page, PlotFormat format, double dpi, std::vector<unsigned char>& bytes,
               std::string& error);

// Pages as one PDF document, a page each.
bool pdfBytes(std::span<const PlotPage> pages, std::vector<unsigned char>& bytes, std::string& error);

// `force` replaces a read-only file (see writeWholeFile).
bool writePlot(const PlotPage& page, const std::string& path, PlotFormat format, double dpi, std::string& error,
               bool force = false);

// Frees cairo's and fontconfig's caches, so that a leak checker sees a clean
// exit. Call once, when no more drawing follows in the process.
void releaseDrawingCaches();

}  // namespace ecgcli
