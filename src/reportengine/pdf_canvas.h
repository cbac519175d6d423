#pragma once
// Drawing on PDF pages with cairo, text laid out by pango (fonts embedded as subsets).
// Every cairo and pango handle is owned by a move-only RAII type.
#include <map>
#include <memory>
#include <string>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "reportengine/template.h"

namespace hw::report {

struct CairoSurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectFree {
    void operator()(void* o) const { g_object_unref(o); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using CairoPtr = std::unique_ptr<cairo_t, CairoFree>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectFree>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

constexpr double kPointsPerMm = 72.0 / 25.4;

class PdfCanvas {
public:
    // Sizes in millimetres. Throws Error when the file cannot be created.
    PdfCanvas(const std::string& path, double widthMm, double heightMm, const std::string& title);
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    // Positions in millimetres from the page's top left.
    void FillBand(double x, double y, double width, double height, const Color& fill);
    void DrawObject(const Object& object, double x, double y, const std::string& text);
    void ShowPage();
    // Writes the end of the file; throws Error when cairo reports a failure.
    void Finish();

private:
    PangoLayout& LayoutFor(const Object& object);
    void DrawText(const Object& object, double x, double y, const std::string& text);
    void DrawImage(const Object& object, double x, double y);
    void Frame(const Object& object, const Color& border, double x, double y);

    SurfacePtr surface_;
    CairoPtr cr_;
    // One layout per text object, reused for every row: building layouts dominates the cost.
    std::map<const Object*, LayoutPtr> layouts_;
    std::map<const Object*, double> lineHeights_;  // points, of one-line text objects
    std::map<std::string, SurfacePtr> images_;
};

}  // namespace hw::report
