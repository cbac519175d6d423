/*
 * Holds a tree of nodes on the server, draws it as nested lists and turns clicks into selections.
 * Nodes are owned by their parent's child list or by roots_, and new ones go through NewNode,
 * which numbers them. The number travels to the browser as the trigger's argument and comes back
 * in PrepareEvent, which finds the node again by it. Changes to what is drawn are reported through
 * Changed(), and setters given the present value report nothing.
 */
#include "web/tree_view.h"

#include "web/html_writer.h"
#include "web/text_util.h"

#include <climits>

namespace hw::web {

// ---- TreeNode

TreeNode::TreeNode(TreeView& tree, TreeNode* parent, int id, std::string text, std::string data)
    : tree_(tree), parent_(parent), id_(id), text_(std::move(text)), data_(std::move(data))
{}

void TreeNode::SetText(std::string text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    tree_.NodeChanged();
}

void TreeNode::SetExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    tree_.NodeChanged();
}

void TreeNode::SetCssClass(std::string cssClass)
{
    if (cssClass == cssClass_)
        return;
    cssClass_ = std::move(cssClass);
    tree_.NodeChanged();
}

TreeNode& TreeNode::AddChild(std::string text, std::string data)
{
    return tree_.NewNode(this, std::move(text), std::move(data));
}

// ---- TreeView

TreeView::TreeView(std::string name) : Control(std::move(name)) {}

TreeNode& TreeView::NewNode(TreeNode* parent, std::string text, std::string data)
{
    // The node's constructor is private to TreeNode and its friend TreeView, so std::make_unique
    // cannot call it. The counter is not set back by Clear or RemoveNode, so a late click on a
    // removed node cannot hit a newer one.
    auto node = std::unique_ptr<TreeNode>(new TreeNode(*this, parent, nextId_++, std::move(text), std::move(data)));
    auto& siblings = parent == nullptr ? roots_ : parent->children_;
    siblings.push_back(std::move(node));
    Changed();
    // The list holds pointers, so this reference stays valid when the list grows, until the node
    // itself is removed.
    return *siblings.back();
}

TreeNode& TreeView::AddRoot(std::string text, std::string data)
{
    return NewNode(nullptr, std::move(text), std::move(data));
}

void TreeView::Clear()
{
    if (roots_.empty())
        return;
    // This destroys every node, so the selection must be dropped as well, and references kept by
    // callers become invalid.
    roots_.clear();
    selected_ = nullptr;
    Changed();
}

static bool Holds(const TreeNode& node, const TreeNode* other)
{
    if (&node == other)
        return true;
    for (const auto& child : node.Children()) {
        if (Holds(*child, other))
            return true;
    }
    return false;
}

void TreeView::RemoveNode(const TreeNode& node)
{
    auto& siblings = node.Parent() == nullptr ? roots_ : node.Parent()->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() != &node)
            continue;
        // The selection may lie anywhere below the node, and the search walks the node's children,
        // so it has to run before the erase destroys them.
        if (selected_ != nullptr && Holds(node, selected_))
            selected_ = nullptr;
        siblings.erase(it);
        Changed();
        return;
    }
}

static TreeNode* FindIn(const std::vector<std::unique_ptr<TreeNode>>& nodes, int id)
{
    // Each node is tried before its children. Ids are unique, so the first match is the only one.
    for (const auto& node : nodes) {
        if (node->Id() == id)
            return node.get();
        if (TreeNode* found = FindIn(node->Children(), id))
            return found;
    }
    return nullptr;
}

TreeNode* TreeView::FindNode(int id) const
{
    return FindIn(roots_, id);
}

void TreeView::SetSelected(TreeNode* node)
{
    if (node == selected_)
        return;
    // The pointer is stored without a search, so it must be null or a node of this tree. Handlers
    // are not called from here.
    selected_ = node;
    Changed();
}

void TreeView::RenderNode(HtmlWriter& writer, const TreeNode& node) const
{
    bool selected = &node == selected_;
    std::string classes = selected ? "hw-node hw-selected" : "hw-node";
    if (!node.CssClass().empty())
        classes += " " + node.CssClass();
    writer.Open("li");
    writer.Attr("role", "treeitem");
    writer.Attr("class", classes);
    writer.Attr("aria-selected", selected ? "true" : "false");
    // Only nodes with children can fold, so leaves carry no expanded state.
    if (!node.Children().empty())
        writer.Attr("aria-expanded", node.Expanded() ? "true" : "false");
    writer.EndOpen();

    // The text is written the same way in two places: directly in the item for a leaf, inside the
    // summary for a node with children.
    auto writeText = [&] {
        writer.Open("span");
        writer.Attr("class", "hw-node-text");
        // A tree that is not enabled still shows its texts but carries no click triggers.
        if (EnabledInTree())
            writer.EventTrigger(*this, "click", Rule().Async(), std::to_string(node.Id()));
        writer.EndOpen();
        writer.Text(node.Text());
        writer.Close("span");
    };
    if (node.Children().empty()) {
        writeText();
    } else {
        // The details element folds without the server. That does not change Expanded(), so the
        // next drawing uses the server's value again.
        writer.Open("details");
        writer.Flag("open", node.Expanded());
        writer.EndOpen();
        writer.Raw("<summary>");
        writeText();
        writer.Raw("</summary><ul role=\"group\">");
        for (const auto& child : node.Children())
            RenderNode(writer, *child);
        writer.Raw("</ul></details>");
    }
    writer.Close("li");
}

void TreeView::Render(HtmlWriter& writer) const
{
    writer.OpenControl("div", *this, "hw-treeview");
    writer.EndOpen();
    writer.Raw("<ul role=\"tree\">");
    for (const auto& root : roots_)
        RenderNode(writer, *root);
    writer.Raw("</ul></div>");
}

EventAction TreeView::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click")
        return {};
    auto handler = Rule().Pick(event.async);
    // The limit only keeps the number within int; whether such a node exists is decided by
    // FindNode.
    auto id = ParseIndex(event.arg, INT_MAX);
    TreeNode* node = id ? FindNode(*id) : nullptr;
    // An empty result from Pick refuses the event, whereas a result holding an empty function
    // still selects the node, which is why the function is tested again below.
    if (!handler || node == nullptr)
        return {};
    // The action keeps a plain pointer to the node, so it must run before that node is removed.
    return [this, node, handler = std::move(*handler)] {
        // The selection comes first so that the handler already sees the clicked node as
        // Selected().
        SetSelected(node);
        if (handler)
            handler(*this, *node);
    };
}

}  // namespace hw::web
