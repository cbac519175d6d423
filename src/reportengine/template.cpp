/*
 * Turns the XML text of a report template into a Template holding page settings, variables and
 * bands with their objects and parsed expressions. Reader walks the document once from top to
 * bottom, and later elements build on earlier ones: the page's size, margins and font must be set
 * before its bands are read, and a band's height before its objects. Group footers are paired with
 * their headers only when all bands are known. The first fault ends the reading with an Error that
 * names the template and, except for an unreadable file or a wrong root element, the line. The
 * lookups at the end search the finished lists in written order.
 */
#include "reportengine/template.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace hw::report {
namespace {

// Used for variable and dataset names; element names and the group names of footers are compared
// exactly instead.
bool SameName(const std::string& a, const std::string& b)
{
    return UpperAscii(a) == UpperAscii(b);
}

// Turns faults found while reading into one message: the file, the line, what is wrong.
class Reader {
public:
    Reader(const std::string& xml, const std::string& shownName, std::string folder)
        : xml_(xml), path_(shownName), folder_(std::move(folder))
    {
        // Only '\n' is recorded, so files with "\r\n" line ends get the same line numbers.
        for (size_t at = xml_.find('\n'); at != std::string::npos; at = xml_.find('\n', at + 1))
            lineEnds_.push_back(static_cast<ptrdiff_t>(at));
    }

    // Runs the whole reading; the Template is handed out only if every step succeeded, since each
    // fault leaves by an exception.
    std::unique_ptr<Template> Read()
    {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(xml_.data(), xml_.size(), pugi::parse_default);
        if (!parsed)
            throw Error(fmt::format("Report template \"{}\", line {}: the file is not well-formed XML ({}).", path_,
                                    LineAt(parsed.offset), parsed.description()));
        pugi::xml_node root = doc.child("Report");
        if (!root)
            throw Error(fmt::format("Report template \"{}\": the root element must be <Report>.", path_));
        auto tpl = std::make_unique<Template>();
        tpl->path = path_;
        tpl->folder = folder_;
        tpl->title = root.attribute("title").as_string();
        for (pugi::xml_node child : root.children()) {
            // Text between the elements is skipped here, as in the other loops over children; only
            // elements are judged.
            if (child.type() != pugi::node_element)
                continue;
            std::string name = child.name();
            if (name == "Variables")
                ReadVariables(child, *tpl);
            else if (name == "Page")
                ReadPage(child, *tpl);
            else
                Fail(child, fmt::format("unknown element <{}>", name));
        }
        // Bands are gathered in tpl while the pages are read, so this catches both a missing
        // <Page> and an empty one.
        if (tpl->bands.empty())
            Fail(root, "the template has no <Page> with bands");
        // Has to wait until every band is in place, because it stores positions in tpl.bands.
        PairGroups(*tpl);
        return tpl;
    }

private:
    // Line breaks before the offset, found in the table made once: counting them afresh for
    // every element would take time growing with the square of the file's size.
    int LineAt(ptrdiff_t offset) const
    {
        return 1 + static_cast<int>(std::lower_bound(lineEnds_.begin(), lineEnds_.end(), offset) - lineEnds_.begin());
    }

    int LineOf(pugi::xml_node node) const { return LineAt(node.offset_debug()); }

    // Being marked noreturn lets callers such as KindOf and Expression end in it without a return
    // value.
    [[noreturn]] void Fail(pugi::xml_node node, const std::string& what) const
    {
        throw Error(fmt::format("Report template \"{}\", line {}: {}.", path_, LineOf(node), what));
    }

    // Gives the attribute's value, or the fallback if it is absent. The range, bounds included, is
    // checked only for a written value, not for the fallback. An attribute that is present but not
    // a number is a fault and does not fall back.
    double Number(pugi::xml_node node, const char* name, double fallback, double min, double max) const
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        double value = 0;
        if (!ParseNumber(a.value(), value) || value < min || value > max)
            Fail(node, fmt::format("attribute {}=\"{}\" must be a number from {} to {}", name, a.value(), min, max));
        return value;
    }

    bool Flag(pugi::xml_node node, const char* name, bool fallback) const
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        std::string v = a.value();
        // Only these two spellings count: "1", "yes" or "True" are refused instead of being read
        // as false.
        if (v != "true" && v != "false")
            Fail(node, fmt::format("attribute {}=\"{}\" must be true or false", name, v));
        return v == "true";
    }

    Color ColorOf(pugi::xml_node node, const char* name, Color fallback) const
    {
        pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return fallback;
        std::string v = a.value();
        // The fourth member marks "no colour", which the canvas takes as no fill or no border; the
        // zeros before it are fillers.
        if (v == "none")
            return {0, 0, 0, true};
        unsigned rgb = 0;
        if (v.size() != 7 || v[0] != '#' || std::sscanf(v.c_str() + 1, "%6x", &rgb) != 1)
            Fail(node, fmt::format("attribute {}=\"{}\" must be a colour #RRGGBB or none", name, v));
        // Splits the number into its three bytes and scales each to 0..1, the range cairo takes:
        // #FF8000 becomes 1.0, 0.502 and 0.
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, false};
    }

    // Starts from the inherited font and replaces only what the element states. The page's font
    // builds on the defaults, an object's font on the page's.
    Font FontOf(pugi::xml_node node, const Font& inherited) const
    {
        Font font = inherited;
        if (pugi::xml_attribute family = node.attribute("font-family"))
            font.family = family.value();
        font.size = Number(node, "font-size", font.size, 3, 96);
        font.bold = Flag(node, "bold", font.bold);
        font.italic = Flag(node, "italic", font.italic);
        return font;
    }

    // Returns null both for a missing and for an empty attribute, so callers need a single test
    // for "no expression".
    std::unique_ptr<Node> Expression(pugi::xml_node node, const char* attribute) const
    {
        pugi::xml_attribute a = node.attribute(attribute);
        if (!a || std::string(a.value()).empty())
            return nullptr;
        try {
            return ParseExpression(a.value());
        } catch (const Error& e) {
            // The parser knows only the position within the expression; this adds the attribute's
            // name, the template and the line.
            Fail(node, fmt::format("{}: {}", attribute, e.what()));
        }
    }

    void ReadVariables(pugi::xml_node node, Template& tpl) const
    {
        for (pugi::xml_node v : node.children()) {
            if (v.type() != pugi::node_element)
                continue;
            if (std::string(v.name()) != "Variable" || !v.attribute("name"))
                Fail(v, "<Variables> holds only <Variable name=\"...\"> elements");
            // The value attribute wins over the element's text, even when it is empty. The text is
            // stored unparsed, so a slip in a variable's expression is not noticed here; its line
            // number is kept with it.
            std::string value = v.attribute("value") ? v.attribute("value").value() : v.text().get();
            tpl.variables.push_back({v.attribute("name").value(), value, LineOf(v)});
        }
    }

    void ReadPage(pugi::xml_node node, Template& tpl) const
    {
        PageSettings& page = tpl.page;
        std::string size = node.attribute("size").as_string("A4");
        if (size == "A4")
            page.width = 210, page.height = 297;
        else if (size == "Letter")
            page.width = 215.9, page.height = 279.4;
        else if (size == "Legal")
            page.width = 215.9, page.height = 355.6;
        else
            Fail(node, fmt::format("size=\"{}\" must be A4, Letter or Legal", size));
        // The named size serves as the fallback, so width or height can be overridden one at a
        // time.
        page.width = Number(node, "width", page.width, 50, 2000);
        page.height = Number(node, "height", page.height, 50, 2000);
        std::string orientation = node.attribute("orientation").as_string("portrait");
        // The swap comes after the overrides: width="100" height="200" in landscape gives a page
        // 200 wide and 100 high.
        if (orientation == "landscape")
            std::swap(page.width, page.height);
        else if (orientation != "portrait")
            Fail(node, "orientation must be portrait or landscape");
        page.left = Number(node, "left", page.left, 0, 100);
        page.right = Number(node, "right", page.right, 0, 100);
        page.top = Number(node, "top", page.top, 0, 100);
        page.bottom = Number(node, "bottom", page.bottom, 0, 100);
        // Must come before the bands, because ReadObject takes this font as the starting point for
        // every object.
        page.font = FontOf(node, page.font);
        for (pugi::xml_node b : node.children())
            if (b.type() == pugi::node_element)
                tpl.bands.push_back(ReadBand(b, tpl));
    }

    BandKind KindOf(pugi::xml_node node) const
    {
        // Element names must match the table exactly, letter case included.
        static const std::pair<const char*, BandKind> kinds[] = {
            {"ReportTitle", BandKind::ReportTitle},   {"PageHeader", BandKind::PageHeader},
            {"ColumnHeader", BandKind::ColumnHeader}, {"GroupHeader", BandKind::GroupHeader},
            {"MasterData", BandKind::MasterData},     {"DetailData", BandKind::DetailData},
            {"GroupFooter", BandKind::GroupFooter},   {"ReportSummary", BandKind::ReportSummary},
            {"PageFooter", BandKind::PageFooter},
        };
        for (const auto& [name, kind] : kinds)
            if (std::string(node.name()) == name)
                return kind;
        Fail(node, fmt::format("unknown band <{}>", node.name()));
    }

    // Reads the band's own attributes first and its objects last, since the objects need the
    // band's kind, height and list of aggregates.
    Band ReadBand(pugi::xml_node node, Template& tpl) const
    {
        Band band;
        band.kind = KindOf(node);
        // Kept because PairGroups runs when the XML node is no longer at hand and still has to
        // name the line.
        band.line = LineOf(node);
        // A band without a name carries its element's name, so several unnamed group headers share
        // one.
        band.name = node.attribute("name").as_string(node.name());
        band.height = Number(node, "height", 0, 0, 1000);
        band.dataset = node.attribute("dataset").as_string();
        band.onFirstPage = Flag(node, "first-page", true);
        band.keepWithData = Flag(node, "keep-with-data", true);
        band.group = node.attribute("group").as_string();
        band.fill = ColorOf(node, "fill", band.fill);
        band.condition = Expression(node, "condition");
        band.before = Expression(node, "before");
        bool isData = band.kind == BandKind::MasterData || band.kind == BandKind::DetailData;
        // Data bands without a dataset fall back to fixed names; DetailDataset uses the same one
        // for details, and the two must stay equal.
        if (isData && band.dataset.empty())
            band.dataset = band.kind == BandKind::MasterData ? "frxDBDataset1" : "frxDBDataset2";
        if (band.kind == BandKind::GroupHeader && !band.condition)
            Fail(node, "a <GroupHeader> needs condition=\"expression\"");
        // A band higher than this would fit on no page. On an A4 page in portrait with margins of
        // 10 mm at top and bottom, 297 - 20 leaves 277 mm.
        double usable = tpl.page.height - tpl.page.top - tpl.page.bottom;
        if (band.height > usable)
            Fail(node,
                 fmt::format("height {} is more than the page's {:.1f} mm between the margins", band.height, usable));
        for (pugi::xml_node o : node.children())
            if (o.type() == pugi::node_element)
                band.objects.push_back(ReadObject(o, band, tpl));
        return band;
    }

    Object ReadObject(pugi::xml_node node, Band& band, Template& tpl) const
    {
        Object object;
        object.line = LineOf(node);
        std::string name = node.name();
        if (name == "Text")
            object.kind = Object::Kind::Text;
        else if (name == "Line")
            object.kind = Object::Kind::Line;
        else if (name == "Rect")
            object.kind = Object::Kind::Rect;
        else if (name == "Image")
            object.kind = Object::Kind::Image;
        else
            Fail(node, fmt::format("unknown object <{}> in band <{}>", name, node.parent().name()));
        // Negative positions and sizes are accepted: a line with a negative width runs to the left
        // from its start.
        object.x = Number(node, "x", 0, -1000, 2000);
        object.y = Number(node, "y", 0, -1000, 2000);
        object.width = Number(node, "width", 0, -2000, 2000);
        // A text without a height takes the band's, which centres it vertically in the row; the
        // other kinds start from 0.
        object.height = Number(node, "height", object.kind == Object::Kind::Text ? band.height : 0, -2000, 2000);
        object.font = FontOf(node, tpl.page.font);
        std::string align = node.attribute("align").as_string("left");
        if (align == "right")
            object.align = Align::Right;
        else if (align == "center")
            object.align = Align::Center;
        else if (align != "left")
            Fail(node, "align must be left, center or right");
        object.wrap = Flag(node, "wrap", false);
        object.color = ColorOf(node, "color", object.color);
        object.fill = ColorOf(node, "fill", object.fill);
        object.border = ColorOf(node, "border", object.border);
        object.lineWidth = Number(node, "line-width", object.lineWidth, 0, 20);
        if (object.kind == Object::Kind::Text)
            ReadText(node, object, band, tpl);
        if (object.kind == Object::Kind::Image) {
            // Comes before imageName so that a missing or refused src ends here. The first path is
            // the one opened, under the template's real folder; the second is built from the shown
            // name and serves for messages.
            object.image = ImagePath(node, tpl);
            object.imageName =
                (std::filesystem::path(path_).parent_path() / node.attribute("src").as_string()).string();
        }
        return object;
    }

    void ReadText(pugi::xml_node node, Object& object, Band& band, Template& tpl) const
    {
        // The parsed parts replace the object's text as a whole; a parser fault gets the
        // template's name and line added.
        try {
            object.text = ParseTextTemplate(node.text().get());
        } catch (const Error& e) {
            Fail(node, e.what());
        }
        for (TextPart& part : object.text)
            if (part.expression)
                Inspect(*part.expression, node, band, tpl);
    }

    // Finds TotalPages# and gives each aggregate call its slot in the band.
    void Inspect(Node& expression, pugi::xml_node node, Band& band, Template& tpl) const
    {
        if (expression.op == Node::Op::Name && SameName(expression.name, "TotalPages#"))
            tpl.usesTotalPages = true;
        if (expression.op == Node::Op::Call && IsAggregateName(expression.name)) {
            bool footer = band.kind == BandKind::GroupFooter || band.kind == BandKind::ReportSummary ||
                          band.kind == BandKind::PageFooter;
            if (!footer)
                Fail(node, fmt::format("{} adds up rows already printed, so it belongs in a group footer, the "
                                       "report summary or the page footer",
                                       expression.name));
            // COUNT may stand without an argument, which leaves aggregate.argument null; the other
            // functions need exactly one. The comparison relies on the name being in upper case.
            if (expression.args.size() > 1 || (expression.args.empty() && expression.name != "COUNT"))
                Fail(node, fmt::format("{} takes one argument", expression.name));
            Aggregate aggregate;
            aggregate.function = expression.name;
            // A plain pointer into the expression tree, which the text part owns. It stays valid
            // when band and object are moved into their vectors, because the nodes live on the
            // heap, but not once the expression is destroyed.
            aggregate.argument = expression.args.empty() ? nullptr : expression.args[0].get();
            // Notes whether the argument reads a field of the detail dataset; COUNT without an
            // argument counts as not doing so.
            aggregate.overDetail = aggregate.argument && ReadsDataset(*aggregate.argument, DetailDataset(tpl));
            expression.aggregate = static_cast<int>(band.aggregates.size());
            band.aggregates.push_back(aggregate);
            return;
        }
        for (auto& arg : expression.args)
            Inspect(*arg, node, band, tpl);
    }

    // Looks among the bands read so far and returns a copy, since a pointer into tpl.bands would
    // not survive the list growing.
    static std::string DetailDataset(const Template& tpl)
    {
        const Band* detail = tpl.FirstBand(BandKind::DetailData);
        return detail ? detail->dataset : "frxDBDataset2";
    }

    // Searches the whole tree, so a field deep inside counts too: in Hours * Rate it is enough
    // that one of the two belongs to the dataset.
    static bool ReadsDataset(const Node& node, const std::string& dataset)
    {
        if (node.op == Node::Op::Field && SameName(node.name, dataset))
            return true;
        return std::any_of(node.args.begin(), node.args.end(),
                           [&](const auto& arg) { return ReadsDataset(*arg, dataset); });
    }

    std::string ImagePath(pugi::xml_node node, const Template& tpl) const
    {
        std::filesystem::path src = node.attribute("src").as_string();
        if (src.empty() || src.is_absolute())
            Fail(node, "an <Image> needs src=\"file.png\" relative to the template's folder");
        // Goes through the path part by part, so "img/../a.png" is refused while a file called
        // "a..b.png" is accepted.
        for (const auto& part : src)
            if (part == "..")
                Fail(node, "an image must lie in the template's folder or below it");
        return (std::filesystem::path(tpl.folder) / src).string();
    }

    // Group footers name their header with group="..."; without it they close the groups
    // from the innermost outwards in the order they are written. Headers are told apart by
    // their place, not their name: unnamed headers all carry the element's name.
    void PairGroups(Template& tpl) const
    {
        // Written order is taken as nesting order. With headers at bands 1 and 2, headers is {1,
        // 2}; the first unnamed footer takes level 1 and so band 2, the second takes level 0 and
        // band 1.
        std::vector<size_t> headers;  // indexes into tpl.bands, outermost first
        for (size_t i = 0; i < tpl.bands.size(); ++i)
            if (tpl.bands[i].kind == BandKind::GroupHeader)
                headers.push_back(i);
        std::vector<bool> closed(headers.size(), false);
        for (Band& band : tpl.bands) {
            if (band.kind != BandKind::GroupFooter)
                continue;
            size_t level = band.group.empty() ? InnermostOpen(closed, band) : Named(tpl, headers, band);
            // Only a footer with group="..." can arrive here with a closed level, because
            // InnermostOpen returns open ones only.
            if (closed[level])
                FailAt(band, fmt::format("the <GroupHeader> of line {} already has its <GroupFooter>",
                                         tpl.bands[headers[level]].line));
            closed[level] = true;
            // Stored as an index into tpl.bands, so inserting or reordering bands after this step
            // would break the pairing.
            band.header = headers[level];
        }
    }

    size_t InnermostOpen(const std::vector<bool>& closed, const Band& footer) const
    {
        // The test comes before the decrement, so the unsigned counter runs from the last level to
        // 0, and the loop is skipped when there are no headers.
        for (size_t level = closed.size(); level-- > 0;)
            if (!closed[level])
                return level;
        FailAt(footer, closed.empty() ? "a <GroupFooter> without its <GroupHeader>"
                                      : "a <GroupFooter> without its <GroupHeader>: every group is closed already");
    }

    // Returns the level of the one header with the footer's group name. It searches on after a
    // hit, because a second header of that name makes the reference ambiguous; equal names that no
    // footer refers to are accepted.
    size_t Named(const Template& tpl, const std::vector<size_t>& headers, const Band& footer) const
    {
        std::optional<size_t> found;
        for (size_t level = 0; level < headers.size(); ++level) {
            if (tpl.bands[headers[level]].name != footer.group)
                continue;
            if (found)
                FailAt(footer, fmt::format("group=\"{}\" fits more than one <GroupHeader>: give each its own name",
                                           footer.group));
            found = level;
        }
        if (!found)
            FailAt(footer, fmt::format("no <GroupHeader name=\"{}\">", footer.group));
        return *found;
    }

    [[noreturn]] void FailAt(const Band& band, const std::string& what) const
    {
        throw Error(fmt::format("Report template \"{}\", line {}: {}.", path_, band.line, what));
    }

    // Both strings are held by reference and belong to the caller, so a Reader must not outlive
    // them.
    const std::string& xml_;
    const std::string& path_;
    std::string folder_;
    std::vector<ptrdiff_t> lineEnds_;  // offsets of the file's line breaks, in order
};

}  // namespace

const TemplateVariable* Template::FindVariable(const std::string& name) const
{
    // If a name is defined twice, the first definition wins.
    for (const TemplateVariable& variable : variables)
        if (SameName(variable.name, name))
            return &variable;
    return nullptr;
}

const std::string* Template::Variable(const std::string& name) const
{
    const TemplateVariable* variable = FindVariable(name);
    // Null means that the variable does not exist, while an existing one without text gives a
    // pointer to an empty string. The pointer is into this template and lasts only as long as its
    // list of variables is unchanged.
    return variable ? &variable->text : nullptr;
}

const Band* Template::FirstBand(BandKind kind) const
{
    for (const Band& band : bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

// The path is not opened here: it appears in messages, and its folder is the one images are looked
// for in.
std::unique_ptr<Template> ParseTemplate(const std::string& xml, const std::string& path)
{
    return Reader(xml, path, std::filesystem::path(path).parent_path().string()).Read();
}

// Messages show shownName if one is given, but the images' folder comes from the real path.
std::unique_ptr<Template> LoadTemplate(const std::string& path, const std::string& shownName)
{
    const std::string& name = shownName.empty() ? path : shownName;
    // Binary mode hands the bytes to the XML parser unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(fmt::format("Report template \"{}\" cannot be read.", name));
    std::ostringstream text;
    text << in.rdbuf();
    // The temporary string lives until the end of this statement, so it outlasts Read(). A Reader
    // kept in a variable would need the text in a variable as well.
    return Reader(text.str(), name, std::filesystem::path(path).parent_path().string()).Read();
}

}  // namespace hw::report
