/*
 * Draws report objects with cairo on the pages of one PDF file, converting positions and sizes
 * from millimetres to points just before each call. The constructor opens the file, band fills and
 * objects go onto the current page, ShowPage ends that page, and Finish closes the file and
 * reports write errors. Finish gives up the drawing context, so it has to be the last call.
 * Layouts, line heights and pictures are kept between calls. The first two are keyed by the
 * address of the Object, so objects must neither move nor change while a canvas is using them.
 */
#include "reportengine/pdf_canvas.h"

#include <algorithm>

#include <cairo-pdf.h>
#include <fmt/format.h>

#include "reportengine/expression.h"

namespace hw::report {
namespace {

// Space left free on both sides of a text: LayoutFor takes it twice from the width, and DrawText
// moves the start right by it once.
constexpr double kPaddingPt = 1.5;

// The context draws in points (a context scaled to millimetres would make pango round glyph
// positions to whole millimetres).
double Pt(double mm)
{
    // 25.4 mm gives 72 points. Font sizes and line widths do not pass through here; they are used
    // as points directly.
    return mm * kPointsPerMm;
}

// Does not look at c.none; fills and borders are tested for it before the colour is set.
void SetColor(cairo_t* cr, const Color& c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Texts come from template files and database fields, and pango and cairo take only UTF-8:
// anything else (a NUL byte included) shows as U+FFFD instead of failing the PDF.
std::string ValidUtf8(const std::string& text)
{
    // Valid text, the common case, is returned without the extra allocation that the repair needs.
    if (g_utf8_validate_len(text.data(), text.size(), nullptr))
        return text;
    // GLib allocates the repaired string, so it is copied into out and then released with g_free.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

}  // namespace

PdfCanvas::PdfCanvas(const std::string& path, double widthMm, double heightMm, const std::string& title)
    : surface_(cairo_pdf_surface_create(path.c_str(), widthMm * kPointsPerMm, heightMm * kPointsPerMm))
{
    // cairo returns no null pointer on failure but a surface in an error state, so the status has
    // to be asked for.
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
        throw OutputError(fmt::format("The PDF file \"{}\" cannot be created: {}.", path,
                                      cairo_status_to_string(cairo_surface_status(surface_.get()))));
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, ValidUtf8(title).c_str());
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "Hourwise");
    cr_.reset(cairo_create(surface_.get()));
}

void PdfCanvas::FillBand(double x, double y, double width, double height, const Color& fill)
{
    if (fill.none)
        return;
    SetColor(cr_.get(), fill);
    cairo_rectangle(cr_.get(), Pt(x), Pt(y), Pt(width), Pt(height));
    cairo_fill(cr_.get());
}

void PdfCanvas::DrawObject(const Object& object, double x, double y, const std::string& text)
{
    cairo_t* cr = cr_.get();
    // A line's width and height are the distance to its end point, not a box, so a fill would
    // paint a rectangle around the line.
    if (!object.fill.none && object.kind != Object::Kind::Line) {
        SetColor(cr, object.fill);
        cairo_rectangle(cr, Pt(x), Pt(y), Pt(object.width), Pt(object.height));
        cairo_fill(cr);
    }
    switch (object.kind) {
    case Object::Kind::Text:
        DrawText(object, x, y, text);
        break;
    case Object::Kind::Image:
        DrawImage(object, x, y);
        break;
    case Object::Kind::Line:
        SetColor(cr, object.color);
        cairo_set_line_width(cr, object.lineWidth);
        cairo_move_to(cr, Pt(x), Pt(y));
        cairo_line_to(cr, Pt(x + object.width), Pt(y + object.height));
        cairo_stroke(cr);
        // Returns instead of breaking, so a line never gets the frame drawn after the switch.
        return;
    case Object::Kind::Rect:
        // A rectangle with neither fill nor border still shows: framed in its colour.
        if (object.border.none && object.fill.none) {
            Frame(object, object.color, x, y);
            return;
        }
        break;
    }
    // Drawn last so that the border lies on top of the fill and the content.
    Frame(object, object.border, x, y);
}

void PdfCanvas::Frame(const Object& object, const Color& border, double x, double y)
{
    if (border.none)
        return;
    SetColor(cr_.get(), border);
    cairo_set_line_width(cr_.get(), object.lineWidth);
    cairo_rectangle(cr_.get(), Pt(x), Pt(y), Pt(object.width), Pt(object.height));
    // The stroke is centred on the edge: with a line width of 1 point, half a point lies outside
    // the box.
    cairo_stroke(cr_.get());
}

// Builds the layout on an object's first text and returns the same one afterwards. Font, width,
// alignment and wrapping are fixed at that moment; only the text changes from row to row.
PangoLayout& PdfCanvas::LayoutFor(const Object& object)
{
    auto it = layouts_.find(&object);
    if (it != layouts_.end())
        return *it->second;
    LayoutPtr layout(pango_cairo_create_layout(cr_.get()));
    // Exact glyph positions: rounding them to whole points spreads letters on a PDF page.
    pango_context_set_round_glyph_positions(pango_layout_get_context(layout.get()), FALSE);
    FontDescriptionPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), ValidUtf8(object.font.family).c_str());
    // One drawing unit is one point here, so the size is given as absolute. The ordinary size
    // setter would scale it by the font resolution, which is 96 dpi by default, and turn 10 into
    // 13.3.
    pango_font_description_set_absolute_size(font.get(), object.font.size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), object.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font.get(), object.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    // Pango counts in 1/1024 units: a 20 mm box is 56.69 points, less 3 of padding, which gives
    // 54981. The lower bound of 0 matters because a negative width means "no limit" to pango.
    int width = static_cast<int>(std::max(0.0, Pt(object.width) - 2 * kPaddingPt) * PANGO_SCALE);
    pango_layout_set_width(layout.get(), width);
    pango_layout_set_alignment(layout.get(), object.align == Align::Right    ? PANGO_ALIGN_RIGHT
                                             : object.align == Align::Center ? PANGO_ALIGN_CENTER
                                                                             : PANGO_ALIGN_LEFT);
    if (object.wrap) {
        // Breaks between words, and inside a word only when it does not fit on a line by itself.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout.get(), static_cast<int>(Pt(object.height) * PANGO_SCALE));
    } else {
        pango_layout_set_height(layout.get(), 0);  // one line
    }
    // Text longer than its box ends in "..." instead of running into the next column.
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    // Moving the unique_ptr into the map leaves the layout itself where it is, so the reference
    // stays valid.
    PangoLayout& ref = *layout;
    layouts_.emplace(&object, std::move(layout));
    return ref;
}

void PdfCanvas::DrawText(const Object& object, double x, double y, const std::string& text)
{
    if (text.empty())
        return;
    PangoLayout& layout = LayoutFor(object);
    const std::string valid = ValidUtf8(text);
    pango_layout_set_text(&layout, valid.c_str(), static_cast<int>(valid.size()));
    cairo_t* cr = cr_.get();
    SetColor(cr, object.color);
    if (!object.wrap) {
        // One ellipsized line cannot leave its box: no clip, and the line's height is the same
        // for every text of the object.
        double& height = lineHeights_[&object];
        // A new map entry starts at 0, which stands for "not measured yet".
        if (height == 0) {
            PangoRectangle logical;
            pango_layout_get_extents(&layout, nullptr, &logical);
            height = static_cast<double>(logical.height) / PANGO_SCALE;
        }
        // Centres the line vertically: a 5 mm box is 14.17 points high, so a 12 point line starts
        // 1.09 below its top. A line higher than the box starts at the top edge instead of above
        // it.
        cairo_move_to(cr, Pt(x) + kPaddingPt, Pt(y) + std::max(0.0, (Pt(object.height) - height) / 2));
        pango_cairo_show_layout(cr, &layout);
        return;
    }
    PangoRectangle logical;
    pango_layout_get_extents(&layout, nullptr, &logical);
    double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    // A clip can only be narrowed, never widened, so without the save and restore everything drawn
    // later would be cut to this box. The clip is needed because pango shows at least one line
    // even if the height is too small for it.
    cairo_save(cr);
    cairo_rectangle(cr, Pt(x), Pt(y), Pt(object.width), Pt(object.height));
    cairo_clip(cr);
    cairo_move_to(cr, Pt(x) + kPaddingPt, Pt(y) + std::max(0.0, (Pt(object.height) - textHeight) / 2));
    pango_cairo_show_layout(cr, &layout);
    cairo_restore(cr);
}

void PdfCanvas::DrawImage(const Object& object, double x, double y)
{
    // Each file is decoded once and kept for the canvas's lifetime. A failed load throws before it
    // reaches the map, and its message uses imageName, not the path that was opened.
    auto it = images_.find(object.image);
    if (it == images_.end()) {
        SurfacePtr image(cairo_image_surface_create_from_png(object.image.c_str()));
        if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
            throw Error(fmt::format("the image \"{}\" cannot be read as PNG", object.imageName));
        it = images_.emplace(object.image, std::move(image)).first;
    }
    cairo_surface_t* image = it->second.get();
    double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    if (w <= 0 || h <= 0)
        return;
    // Fit into the box, keeping the picture's proportions.
    double scale = std::min(Pt(object.width) / w, Pt(object.height) / h);
    // Translation and scale belong to the context's state; the restore below brings back plain
    // points for the next object.
    cairo_save(cr_.get());
    cairo_translate(cr_.get(), Pt(x), Pt(y));
    cairo_scale(cr_.get(), scale, scale);
    cairo_set_source_surface(cr_.get(), image, 0, 0);
    cairo_paint(cr_.get());
    cairo_restore(cr_.get());
}

void PdfCanvas::ShowPage()
{
    cairo_show_page(cr_.get());
}

void PdfCanvas::Finish()
{
    // Layouts and context are released before the surface is closed. The status is read after
    // cairo_surface_finish because that call writes the remaining data, so a full disk may show up
    // only there.
    layouts_.clear();
    cr_.reset();
    cairo_surface_finish(surface_.get());
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
        throw OutputError(fmt::format("Writing the PDF file failed: {}.",
                                      cairo_status_to_string(cairo_surface_status(surface_.get()))));
}

}  // namespace hw::report
