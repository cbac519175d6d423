#pragma once
// A report template as read from its ".fr3" file (our XML format, see docs/reports.md): page
// settings, variables and bands with their objects, expressions already parsed.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportengine/expression.h"

namespace hw::report {

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    MasterData,
    DetailData,
    GroupFooter,
    ReportSummary,
    PageFooter
};

struct Color {
    double r = 0, g = 0, b = 0;
    bool none = false;  // "none": not drawn
};

struct Font {
    std::string family = "DejaVu Sans";
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
};

enum class Align { Left, Center, Right };

struct Object {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    int line = 0;                                // in the template file
    double x = 0, y = 0, width = 0, height = 0;  // millimetres from the band's top left
    std::vector<TextPart> text;
    Font font;
    Align align = Align::Left;
    bool wrap = false;
    Color color;                  // text or line colour
    Color fill{1, 1, 1, true};    // background; none by default
    Color border{0, 0, 0, true};  // frame; none by default
    double lineWidth = 0.5;       // points
    std::string image;            // PNG path, resolved against the template's folder
    std::string imageName;        // the same as messages name it: beside the template's name
};

// SUM(x), COUNT(), ... inside a footer: accumulated over the data band that x reads.
struct Aggregate {
    std::string function;
    const Node* argument = nullptr;  // null for COUNT()
    bool overDetail = false;         // x reads the detail band's dataset
};

struct Band {
    BandKind kind = BandKind::MasterData;
    int line = 0;
    std::string name;
    double height = 0;  // millimetres
    std::string dataset;
    std::unique_ptr<Node> condition;  // group headers: the grouping expression
    std::unique_ptr<Node> before;     // evaluated before the band prints (SetParam ...)
    bool onFirstPage = true;          // page headers and footers
    bool keepWithData = true;         // group headers move to the next page with their first row
    std::string group;                // group footers: the name of their header as written
    std::optional<size_t> header;     // group footers: the index in `bands` of the header they close
    Color fill{1, 1, 1, true};
    std::vector<Object> objects;
    std::vector<Aggregate> aggregates;
};

struct PageSettings {
    double width = 210, height = 297;  // millimetres, after orientation
    double left = 15, right = 15, top = 12, bottom = 12;
    Font font;
};

struct TemplateVariable {
    std::string name;
    std::string text;
    int line = 0;
};

struct Template {
    std::string path;    // the name messages give it (relative to the reports folder for users)
    std::string folder;  // of the file, for images
    std::string title;
    PageSettings page;
    std::vector<TemplateVariable> variables;
    std::vector<Band> bands;
    bool usesTotalPages = false;

    // The variable of that name (names ignore case), or nullptr when the template has none.
    const TemplateVariable* FindVariable(const std::string& name) const;
    // The variable's text, or nullptr when the template has none.
    const std::string* Variable(const std::string& name) const;
    const Band* FirstBand(BandKind kind) const;
};

// Reads and checks a template; throws Error naming the file and the line for bad XML, unknown
// elements, attributes out of range and expressions that do not parse. Messages call the file
// `shownName` (the path by default); images are found beside the file itself.
std::unique_ptr<Template> LoadTemplate(const std::string& path, const std::string& shownName = {});
// The same for a file's content; `path` names it in messages and places its images.
std::unique_ptr<Template> ParseTemplate(const std::string& xml, const std::string& path);

}  // namespace hw::report
