#pragma once
// Runs a template over its datasets and writes the prepared report as a PDF file. The engine
// knows datasets only through DataSource, and the host's functions and variables only through
// Host; it keeps at most the current and the previous row of each dataset.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportengine/template.h"

namespace hw::report {

// One row of a dataset. Field returns false when the dataset has no such field.
class Record {
public:
    virtual ~Record() = default;
    virtual bool Field(const std::string& name, Value& out) const = 0;
};

class DataSource {
public:
    virtual ~DataSource() = default;
    // Runs the query (again); the next row read is the first.
    virtual void Open() = 0;
    // True after Open until the first row is read.
    virtual bool AtStart() const = 0;
    // The next row, or null at the end (and when the source is not open).
    virtual std::shared_ptr<const Record> Next() = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // A dataset by its user name (frxDBDataset1, ...); null when the host has none.
    virtual DataSource* Dataset(const std::string& name) = 0;
    // A function of the host (name in upper case); nullopt when it has none of that name.
    virtual std::optional<Value> Call(const std::string& upperName, std::vector<Value>& args) = 0;
    // Variables the host sets, as expression texts ("'text'", "40"); they hide the template's
    // variables of the same name.
    virtual const std::vector<std::pair<std::string, std::string>>& Variables() = 0;
    // Told as each page starts (1 first), for progress: in the pass that only counts the pages
    // (for TotalPages#) and in the one that draws them. An exception thrown here (or from a data
    // source) that is not an Error stops the run and passes through.
    virtual void PageStarted(int /*page*/, bool /*drawing*/) {}
};

struct RenderResult {
    int pages = 0;
};

// Writes the report to `pdfPath` (through a temporary file beside it, so that a failed run
// leaves no file). Throws Error naming the template, the band's line and the fault.
RenderResult RenderPdf(const Template& tpl, Host& host, const std::string& pdfPath);

// Lays the report out without drawing it (the first pass of a template that uses TotalPages#)
// and returns its number of pages. Throws Error like RenderPdf.
int CountPages(const Template& tpl, Host& host);

}  // namespace hw::report
