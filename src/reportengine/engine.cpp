/*
 * Lays out a report template over its datasets and writes the pages as a PDF, or just counts them.
 * RenderPdf and CountPages each build a Run, whose Execute reads the master rows, opens and closes
 * groups as their keys change, prints each row with its details and adds it to the aggregates.
 * Emit breaks the page when a band does not fit; Draw evaluates the band's texts and hands them to
 * the canvas. Run is itself the Scope of these evaluations, so the current rows, page number and
 * accumulators must be right before a band is drawn.
 */
#include "reportengine/engine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "reportengine/pdf_canvas.h"

namespace hw::report {
namespace {

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// Running totals of one aggregate. The infinite starting bounds let the first value replace both
// min and max.
struct Accumulator {
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    long long count = 0;

    void Add(double v)
    {
        sum += v;
        min = std::min(min, v);
        max = std::max(max, v);
        ++count;
    }

    // With no values, MIN and MAX give 0 and not the infinite starting bounds, and the average
    // does not divide by zero. A function not named here is taken as the average: 2 and 4 give 6 /
    // 2 = 3.
    Value Result(const std::string& function) const
    {
        if (function == "COUNT")
            return Value::Of(static_cast<double>(count));
        if (count == 0)
            return Value::Of(0.0);
        if (function == "SUM")
            return Value::Of(sum);
        if (function == "MIN")
            return Value::Of(min);
        if (function == "MAX")
            return Value::Of(max);
        return Value::Of(sum / static_cast<double>(count));
    }
};

// Walks the whole tree, as a field may sit deep inside calls and operators. The upper-cased names
// make two spellings of a dataset count as one.
void CollectDatasets(const Node& node, std::set<std::string>& names)
{
    if (node.op == Node::Op::Field)
        names.insert(UpperAscii(node.name));
    for (const auto& arg : node.args)
        CollectDatasets(*arg, names);
}

// One pass over the data. Without a canvas it only counts pages (for TotalPages#).
class Run final : public Scope {
public:
    // Group headers are taken in template order, which makes the first one the outermost level. Of
    // several MasterData or DetailData bands the first is used, of several page footers the last.
    Run(const Template& tpl, Host& host, PdfCanvas* canvas, int totalPages)
        : tpl_(tpl), host_(host), canvas_(canvas), totalPages_(totalPages), accumulators_(tpl.bands.size())
    {
        for (size_t i = 0; i < tpl.bands.size(); ++i) {
            accumulators_[i].resize(tpl.bands[i].aggregates.size());
            switch (tpl.bands[i].kind) {
            case BandKind::GroupHeader:
                groups_.push_back({i, std::nullopt, {}});
                break;
            case BandKind::MasterData:
                if (!master_)
                    master_ = i;
                break;
            case BandKind::DetailData:
                if (!detail_)
                    detail_ = i;
                break;
            case BandKind::PageFooter:
                pageFooter_ = i;
                break;
            default:
                break;
            }
        }
        // A second loop, since a footer can be tied to its header only once all the groups are
        // known.
        for (size_t i = 0; i < tpl.bands.size(); ++i)
            if (tpl.bands[i].kind == BandKind::GroupFooter)
                for (Group& g : groups_)
                    if (tpl.bands[i].header == g.header)
                        g.footer = i;
    }

    // Returns the number of pages. With no master rows the title, headers, summary and page footer
    // are still laid out, so the result is at least 1.
    int Execute()
    {
        OpenFreeDatasets();
        DataSource* master = master_ ? Source(tpl_.bands[*master_].dataset) : nullptr;
        std::shared_ptr<const Record> row;
        if (master) {
            master->Open();
            // The first row is made current before the first page starts, so that the title and
            // page header can already show its fields.
            row = master->Next();
            SetCurrent(tpl_.bands[*master_].dataset, row);
        }
        StartPage(true);
        std::shared_ptr<const Record> previous;
        std::vector<std::string> keys;
        while (row) {
            std::vector<std::string> newKeys = GroupKeys();
            size_t changed = 0;
            if (previous) {
                // Finds the outermost level whose key differs. Keys (A, 1) followed by (A, 2) give
                // changed = 1, so just the inner group closes and opens; (B, 1) after (A, 1) gives
                // 0 and restarts both, although the inner key is the same.
                while (changed < keys.size() && keys[changed] == newKeys[changed])
                    ++changed;
                if (changed < keys.size()) {
                    // The footers belong to the rows already printed, so the previous row is put
                    // back while they are drawn. The new row must be current again before
                    // OpenGroups and PrintRow.
                    SetCurrent(tpl_.bands[*master_].dataset, previous);
                    CloseGroups(changed);
                    SetCurrent(tpl_.bands[*master_].dataset, row);
                }
            }
            if (!previous || changed < keys.size())
                OpenGroups(changed);
            keys = std::move(newKeys);
            PrintRow();
            previous = row;
            row = master->Next();
            // At the end of the data the last row stays current, so the closing footers and the
            // summary can still show its fields.
            if (row)
                SetCurrent(tpl_.bands[*master_].dataset, row);
        }
        if (previous) {
            SetCurrent(tpl_.bands[*master_].dataset, previous);
            CloseGroups(0);
        }
        for (size_t i = 0; i < tpl_.bands.size(); ++i)
            if (tpl_.bands[i].kind == BandKind::ReportSummary)
                Emit(i);
        EndPage();
        return page_;
    }

    // ---- Scope ----------------------------------------------------------------------------

    Value Name(const std::string& name) override
    {
        if (SameName(name, "Page#"))
            return Value::Of(static_cast<double>(page_));
        if (SameName(name, "TotalPages#"))
            return Value::Of(static_cast<double>(totalPages_ > 0 ? totalPages_ : page_));
        if (SameName(name, "Line#"))
            return Value::Of(static_cast<double>(line_));
        if (const Node* variable = VariableNode(name)) {
            // Must live until Evaluate returns: variables met inside that call are checked against
            // the names still in evaluating_.
            ActiveVariable active(*this, name);
            return Evaluate(*variable, *this);
        }
        throw Error(fmt::format("unknown name \"{}\"", name));
    }

    // Tells three cases apart: a dataset unknown to the host is an error, a known one without a
    // current row gives null, and a row that lacks the field is an error.
    Value Field(const std::string& dataset, const std::string& field) override
    {
        auto it = current_.find(UpperAscii(dataset));
        if (it == current_.end()) {
            if (!host_.Dataset(dataset))
                throw Error(fmt::format("unknown dataset \"{}\"", dataset));
            return Value::Null();
        }
        if (!it->second)
            return Value::Null();
        Value value;
        if (!it->second->Field(field, value))
            throw Error(fmt::format("unknown field \"{}\" of dataset \"{}\"", field, dataset));
        return value;
    }

    Value Call(const std::string& function, std::vector<Value>& args) override
    {
        if (std::optional<Value> result = host_.Call(function, args))
            return *result;
        throw Error(fmt::format("unknown function \"{}\"", function));
    }

    // `slot` counts within the band in band_, so whoever evaluates an expression holding
    // aggregates has to set band_ first, as Draw and Accumulate do.
    Value Aggregate(int slot) override
    {
        const Band& band = tpl_.bands[band_];
        return accumulators_[band_][slot].Result(band.aggregates[slot].function);
    }

private:
    struct Group {
        size_t header;
        std::optional<size_t> footer;
        std::string key;
    };

    // Marks a variable as being evaluated while it lives. A variable met again before its own
    // evaluation ends uses itself, which would never end: that is refused with the loop named.
    class ActiveVariable {
    public:
        ActiveVariable(Run& run, const std::string& name) : run_(run)
        {
            auto& active = run_.evaluating_;
            auto first = std::find_if(active.begin(), active.end(), [&](const auto& a) { return SameName(a, name); });
            // Throwing here leaves evaluating_ as it was: nothing has been pushed, and the
            // destructor does not run for an object whose constructor threw.
            if (first != active.end())
                throw Error(run_.LoopMessage(static_cast<size_t>(first - active.begin()), name));
            active.push_back(name);
        }
        ~ActiveVariable() { run_.evaluating_.pop_back(); }
        ActiveVariable(const ActiveVariable&) = delete;
        ActiveVariable& operator=(const ActiveVariable&) = delete;

    private:
        Run& run_;
    };

    // Names the variables from position `first` on, leaving out those that merely led into the
    // loop. With C, A, B active and A met again, first is 1 and the text reads A -> B -> A, with
    // line numbers.
    std::string LoopMessage(size_t first, const std::string& name) const
    {
        if (first + 1 == evaluating_.size())
            return fmt::format("variable \"{}\"{} uses itself", name, VariableLineText(name));
        std::string loop;
        for (size_t i = first; i < evaluating_.size(); ++i)
            loop += evaluating_[i] + VariableLineText(evaluating_[i]) + " -> ";
        return fmt::format("variables use each other in a loop: {}", loop + name);
    }

    // " (line N)" for a variable of the template; empty for one the host sets.
    std::string VariableLineText(const std::string& name) const
    {
        // The host's variables are checked first because they hide the template's; the line of a
        // hidden one would point at a text that is not in use.
        for (const auto& [hostName, text] : host_.Variables())
            if (SameName(hostName, name))
                return {};
        const TemplateVariable* variable = tpl_.FindVariable(name);
        return variable ? fmt::format(" (line {})", variable->line) : std::string();
    }

    DataSource* Source(const std::string& name) { return host_.Dataset(name); }

    void SetCurrent(const std::string& dataset, std::shared_ptr<const Record> row)
    {
        current_[UpperAscii(dataset)] = std::move(row);
    }

    // Datasets that no data band reads (an invoice's header, say) show their first row.
    void OpenFreeDatasets()
    {
        std::set<std::string> names;
        for (const Band& band : tpl_.bands) {
            for (const Object& object : band.objects)
                for (const TextPart& part : object.text)
                    if (part.expression)
                        CollectDatasets(*part.expression, names);
        }
        // Data bands open and step through their own datasets. Reading a row here would take the
        // first one away from them.
        for (const Band& band : tpl_.bands)
            if (band.kind == BandKind::MasterData || band.kind == BandKind::DetailData)
                names.erase(UpperAscii(band.dataset));
        for (const std::string& name : names) {
            if (DataSource* source = Source(name)) {
                // A source still at its start has been opened and not read, so its query need not
                // run a second time.
                if (!source->AtStart())
                    source->Open();
                SetCurrent(name, source->Next());
            }
        }
    }

    // Parses a variable on first use and keeps the tree for the rest of the run, so its text is
    // looked up once. The returned pointer stays valid as more variables are added, since the map
    // holds the nodes by unique_ptr. Returns null when neither host nor template has the name.
    const Node* VariableNode(const std::string& name)
    {
        std::string key = UpperAscii(name);
        auto it = variables_.find(key);
        if (it != variables_.end())
            return it->second.get();
        const std::string* text = nullptr;
        for (const auto& [varName, value] : host_.Variables())
            if (SameName(varName, name))
                text = &value;
        if (!text)
            text = tpl_.Variable(name);
        if (!text)
            return nullptr;
        std::unique_ptr<Node> node;
        try {
            // An empty text would fail to parse with "missing value", so it is read as an empty
            // text constant.
            node = ParseExpression(text->empty() ? "''" : *text);
        } catch (const Error& e) {
            throw Error(fmt::format("variable \"{}\"{}: {}", name, VariableLineText(name), e.what()));
        }
        return variables_.emplace(key, std::move(node)).first->second.get();
    }

    // One key for each group level, outermost first, taken from the current row. Values are
    // compared by their text form, so two that print alike belong to the same group.
    std::vector<std::string> GroupKeys()
    {
        std::vector<std::string> keys;
        for (const Group& g : groups_)
            keys.push_back(
                ToText(Guarded(g.header, nullptr, [&] { return Evaluate(*tpl_.bands[g.header].condition, *this); })));
        return keys;
    }

    // Starts the levels from `from` inwards. The totals of a group's footer are cleared here and
    // not when the group closes, as the footer still needs them then.
    void OpenGroups(size_t from)
    {
        for (size_t level = from; level < groups_.size(); ++level) {
            if (groups_[level].footer)
                std::fill(accumulators_[*groups_[level].footer].begin(), accumulators_[*groups_[level].footer].end(),
                          Accumulator{});
            const Band& header = tpl_.bands[groups_[level].header];
            // Room asked for below the header, so that it is not left alone at the foot of a page.
            // An outer header with an inner one of 8 mm and a master band of 5 mm keeps 13 mm free
            // after itself.
            double keep = header.keepWithData && master_ ? tpl_.bands[*master_].height : 0;
            for (size_t inner = level + 1; inner < groups_.size() && header.keepWithData; ++inner)
                keep += tpl_.bands[groups_[inner].header].height;
            Emit(groups_[level].header, keep);
        }
    }

    void CloseGroups(size_t from)
    {
        // Innermost first, the reverse of opening. The test comes before the decrement, so the
        // unsigned counter is not used after passing zero: with 3 levels and from = 1 it visits 2,
        // then 1.
        for (size_t level = groups_.size(); level-- > from;)
            if (groups_[level].footer)
                Emit(*groups_[level].footer);
    }

    void PrintRow()
    {
        const Band& band = tpl_.bands[*master_];
        ++line_;
        RunBefore(*master_);
        Emit(*master_);
        // Added after Emit on purpose: if the row moves to a new page, the old page's footer is
        // drawn without it and StartPage clears the page totals before it is counted.
        Accumulate(false);
        if (!detail_)
            return;
        const Band& detailBand = tpl_.bands[*detail_];
        DataSource* detail = Source(detailBand.dataset);
        if (!detail)
            return;
        // From the second master row on the detail source has been read, so its query runs again
        // for the new row.
        if (!detail->AtStart())
            detail->Open();
        while (std::shared_ptr<const Record> d = detail->Next()) {
            SetCurrent(detailBand.dataset, std::move(d));
            RunBefore(*detail_);
            Emit(*detail_);
            Accumulate(true);
        }
        (void)band;
    }

    // The expression's value is dropped; it matters for what it does through the host. It runs in
    // the counting pass as well, ahead of any page break the band causes.
    void RunBefore(size_t bandIndex)
    {
        const Band& band = tpl_.bands[bandIndex];
        if (band.before)
            Guarded(bandIndex, nullptr, [&] { return Evaluate(*band.before, *this); });
    }

    // Adds the current row to the aggregates of all bands, wherever they are printed. For a master
    // row with three details, those with overDetail set receive three values and the others one.
    void Accumulate(bool detail)
    {
        for (size_t b = 0; b < tpl_.bands.size(); ++b) {
            const Band& band = tpl_.bands[b];
            for (size_t a = 0; a < band.aggregates.size(); ++a) {
                const report::Aggregate& aggregate = band.aggregates[a];
                if (aggregate.overDetail != detail)
                    continue;
                double v = 0;
                if (aggregate.argument) {
                    band_ = b;
                    Value value = Guarded(b, nullptr, [&] { return Evaluate(*aggregate.argument, *this); });
                    // COUNT with an argument counts the rows where it is not null. Without an
                    // argument each row counts, with 0 as its value.
                    if (value.kind == Value::Kind::Null && aggregate.function == "COUNT")
                        continue;
                    v = ToNumber(value);
                }
                accumulators_[b][a].Add(v);
            }
        }
    }

    // Lowest position for data, in millimetres. A page 297 high with a bottom margin of 10 and a
    // footer of 12 gives 275. The footer's room is kept even on a first page that does not show
    // it.
    double Bottom() const
    {
        double footer = pageFooter_ ? tpl_.bands[*pageFooter_].height : 0;
        return tpl_.page.height - tpl_.page.bottom - footer;
    }

    // Counts the page before anything is drawn, so Page# is right in its header. The order on the
    // page is page header, title on the first page, column header.
    void StartPage(bool first)
    {
        ++page_;
        host_.PageStarted(page_, canvas_ != nullptr);
        y_ = tpl_.page.top;
        if (pageFooter_)
            std::fill(accumulators_[*pageFooter_].begin(), accumulators_[*pageFooter_].end(), Accumulator{});
        for (size_t i = 0; i < tpl_.bands.size(); ++i)
            if (tpl_.bands[i].kind == BandKind::PageHeader && (!first || tpl_.bands[i].onFirstPage))
                Draw(i);
        if (first)
            for (size_t i = 0; i < tpl_.bands.size(); ++i)
                if (tpl_.bands[i].kind == BandKind::ReportTitle)
                    Emit(i);
        for (size_t i = 0; i < tpl_.bands.size(); ++i)
            if (tpl_.bands[i].kind == BandKind::ColumnHeader)
                Draw(i);
    }

    void EndPage()
    {
        if (pageFooter_ && (page_ > 1 || tpl_.bands[*pageFooter_].onFirstPage)) {
            y_ = Bottom();
            Draw(*pageFooter_);
        }
        if (canvas_)
            canvas_->ShowPage();
    }

    // Prints a band where the page continues, starting a new page first when it (and `keep`
    // millimetres after it) would not fit.
    void Emit(size_t bandIndex, double keep = 0)
    {
        const Band& band = tpl_.bands[bandIndex];
        // The second test prevents an endless loop: a band taller than the page is drawn anyway
        // once it stands at the top. The 1e-9 absorbs rounding in the summed heights, so a band
        // that fits exactly stays.
        if (y_ + band.height + keep > Bottom() + 1e-9 && y_ > ContentTop() + 1e-9) {
            EndPage();
            StartPage(false);
        }
        Draw(bandIndex);
    }

    // Where data starts on a page: below the page header and column header.
    double ContentTop() const
    {
        double top = tpl_.page.top;
        // These conditions repeat those by which StartPage draws the headers and must change
        // together with them.
        for (const Band& band : tpl_.bands)
            if ((band.kind == BandKind::PageHeader && (page_ > 1 || band.onFirstPage)) ||
                band.kind == BandKind::ColumnHeader)
                top += band.height;
        return top;
    }

    // Moves y_ down by the band's fixed height, with or without a canvas, so both passes break
    // pages at the same places for the same rows. Texts are evaluated just when drawing.
    void Draw(size_t bandIndex)
    {
        const Band& band = tpl_.bands[bandIndex];
        double top = y_;
        y_ += band.height;
        if (!canvas_)
            return;
        band_ = bandIndex;
        double width = tpl_.page.width - tpl_.page.left - tpl_.page.right;
        canvas_->FillBand(tpl_.page.left, top, width, band.height, band.fill);
        for (const Object& object : band.objects) {
            std::string text;
            for (const TextPart& part : object.text)
                text += part.expression
                            ? ToText(Guarded(bandIndex, &object, [&] { return Evaluate(*part.expression, *this); }))
                            : part.literal;
            Guarded(bandIndex, &object, [&] {
                canvas_->DrawObject(object, tpl_.page.left + object.x, top + object.y, text);
                return Value::Null();
            });
        }
    }

    // Runs a step and names the template, line and band in any fault it reports.
    template <class Step>
    Value Guarded(size_t bandIndex, const Object* object, Step step)
    {
        try {
            return step();
        } catch (const Error& e) {
            const Band& band = tpl_.bands[bandIndex];
            // A fault that already names its place passes unchanged, so the place is not added
            // twice. Exceptions other than Error are not caught here.
            if (std::string(e.what()).starts_with("Report template"))
                throw;
            throw Error(fmt::format("Report template \"{}\", line {} (band {}): {}.", tpl_.path,
                                    object ? object->line : band.line, band.name, e.what()));
        }
    }

    const Template& tpl_;
    Host& host_;
    PdfCanvas* canvas_;
    int totalPages_;
    int page_ = 0;
    long long line_ = 0;
    double y_ = 0;
    size_t band_ = 0;  // the band being evaluated, for its aggregates
    std::optional<size_t> master_, detail_, pageFooter_;
    std::vector<Group> groups_;
    std::vector<std::vector<Accumulator>> accumulators_;
    std::map<std::string, std::shared_ptr<const Record>> current_;
    std::map<std::string, std::unique_ptr<Node>> variables_;
    std::vector<std::string> evaluating_;  // variables being evaluated, outermost first
};

}  // namespace

int CountPages(const Template& tpl, Host& host)
{
    return Run(tpl, host, nullptr, 0).Execute();
}

RenderResult RenderPdf(const Template& tpl, Host& host, const std::string& pdfPath)
{
    // Counting runs the report's queries an extra time, so it is done just for templates that need
    // the total.
    int totalPages = 0;
    // Page numbers out of a total need the total first: a pass that lays out without drawing.
    if (tpl.usesTotalPages)
        totalPages = CountPages(tpl, host);
    std::string partial = pdfPath + ".part";
    RenderResult result;
    try {
        PdfCanvas canvas(partial, tpl.page.width, tpl.page.height, tpl.title);
        result.pages = Run(tpl, host, &canvas, totalPages).Execute();
        canvas.Finish();
    } catch (...) {
        // The canvas has been destroyed by the time this handler runs. The error code keeps a
        // failed removal from replacing the exception that is passed on.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    std::filesystem::rename(partial, pdfPath);
    return result;
}

}  // namespace hw::report
