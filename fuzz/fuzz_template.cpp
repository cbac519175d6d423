// Report templates are files written by hand. Reading any file must give a template or an Error
// that names the template; a template that was read must lay out and draw over a few rows, or
// stop with such an Error. Nothing may crash, hang or grow without bound.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "reportengine/engine.h"

namespace {

using namespace hw::report;

// ParseTemplate receives this name and RequireNamesTheTemplate looks for it in the message, so
// both must go on using the same constant.
const std::string kShownName = "Fuzz/Fuzz.fr3";

class MapRecord final : public Record {
public:
    explicit MapRecord(std::map<std::string, std::string> fields) : fields_(std::move(fields)) {}
    bool Field(const std::string& name, Value& out) const override
    {
        auto it = fields_.find(name);
        if (it == fields_.end())
            return false;
        // A field that exists but is empty still returns true and hands out null, as Note does in
        // Ann's first row; only an unknown name returns false.
        out = it->second.empty() ? Value::Null() : Value::Of(it->second);
        return true;
    }

private:
    std::map<std::string, std::string> fields_;
};

// A cursor over fixed rows. Next gives null until Open has been called and again after the last
// row; Open rewinds, so the same rows can be read repeatedly. AtStart holds only between Open and
// the following Next, even when there are no rows.
class Rows final : public DataSource {
public:
    explicit Rows(std::vector<std::map<std::string, std::string>> rows) : rows_(std::move(rows)) {}
    void Open() override
    {
        next_ = 0;
        open_ = atStart_ = true;
    }
    bool AtStart() const override { return atStart_; }
    std::shared_ptr<const Record> Next() override
    {
        atStart_ = false;
        if (!open_ || next_ >= rows_.size())
            return nullptr;
        // The record gets its own copy of the row, so it stays valid after the cursor moves on or
        // the source is gone.
        return std::make_shared<MapRecord>(rows_[next_++]);
    }

private:
    std::vector<std::map<std::string, std::string>> rows_;
    size_t next_ = 0;
    bool open_ = false, atStart_ = false;
};

class FuzzHost final : public Host {
public:
    DataSource* Dataset(const std::string& name) override
    {
        const std::string upper = UpperAscii(name);
        // The pointers lead to members of this host, so they are good only while it lives.
        return upper == "FRXDBDATASET1" ? &main_ : upper == "FRXDBDATASET2" ? &sub_ : nullptr;
    }
    std::optional<Value> Call(const std::string& name, std::vector<Value>& args) override
    {
        // The arguments are ignored: whatever is passed, the second dataset starts again from its
        // first row.
        if (name == "SETPARAM") {
            sub_.Open();
            return Value::Null();
        }
        if (name == "FORMATDEC")
            return Value::Of(ToText(Value::Of(args.empty() ? 0.0 : ToNumber(args[0]))));
        return std::nullopt;
    }
    const std::vector<std::pair<std::string, std::string>>& Variables() override { return variables_; }

private:
    // Two rows share a Who before it changes, so grouping on it meets both a repeat and a break.
    // The last row has Hours and WorkDate that are neither number nor date, and a non-ASCII Note.
    Rows main_{{{{"Who", "Ann"}, {"Hours", "7.5"}, {"WorkDate", "2024-03-04"}, {"Note", ""}},
                {{"Who", "Ann"}, {"Hours", "2"}, {"WorkDate", "2024-03-05"}, {"Note", "late"}},
                {{"Who", "Bo"}, {"Hours", "x"}, {"WorkDate", "soon"}, {"Note", "\xE6\x99\x82"}}}};
    Rows sub_{{{{"Invoice", "INV0001"}, {"Hours", "1"}}}};
    std::vector<std::pair<std::string, std::string>> variables_{{"varDateFrom", "'04.03.2024'"},
                                                                {"varHoursPerDay", "8"}};
};

void RequireNamesTheTemplate(const Error& error)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and the message may continue freely after the name.
    if (std::string(error.what()).rfind("Report template \"" + kShownName + "\"", 0) != 0)
        std::abort();
}

const std::string& OutputFile()
{
    // Runs once per process, so all inputs share one path. mkdtemp writes the folder's name into
    // the pattern, which therefore has to be a writable array.
    static const std::string file = [] {
        char pattern[] = "/tmp/hw-fuzz-template-XXXXXX";
        const char* folder = mkdtemp(pattern);
        return std::string(folder != nullptr ? folder : "/tmp") + "/out.pdf";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Template> tpl;
    try {
        tpl = ParseTemplate(xml, kShownName);
    } catch (const Error& e) {
        RequireNamesTheTemplate(e);
        return 0;
    }
    try {
        // Counting and drawing each get a fresh host, so cursor positions left by the first pass
        // cannot affect the second.
        FuzzHost host;
        CountPages(*tpl, host);
        FuzzHost drawing;
        RenderPdf(*tpl, drawing, OutputFile());
    } catch (const OutputError&) {
        std::abort();  // the output folder is ours and writable
    } catch (const Error& e) {
        RequireNamesTheTemplate(e);
    }
    return 0;
}
