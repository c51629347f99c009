/*
 * Implements a three-level tree model of search results and the view that shows it. Top rows are
 * documents; their children are either plain text rows or rows backed by a CounterStatus item, and
 * each item row expands into one row for each location whose count is not -1. Nodes hold no
 * pointers: each index's internal id encodes where its parent sits, so index, parent and the
 * lookup helpers recompute everything from mDocuments. Rows are only appended; mAdded records the
 * order of additions for ForEachNode, and mKeys maps a document key to its row.
 */
#include "ResultTree.h"

#include "CounterStatuses.h"
#include "ErrorLog.h"
#include "FormSupport.h"

#include <QHeaderView>

namespace {

// One row of an item's locations, in display order.
struct LocationRow {
    Location location;
    // Caption up to the opening parenthesis; locationText appends the count or the found text,
    // then the closing parenthesis.
    const char* prefix;
    // Shown when counts are not exact and the counter is above zero; notFound is shown otherwise.
    const char* found;
    const char* notFound;
};

// Sets the order of the location rows. A location whose item reports -1 is skipped, so a
// location's row number depends on which earlier locations are present.
const LocationRow kLocationRows[kLocationCount] = {
    {Location::Slides, "Slides (", "Found", "Not Found"},
    {Location::HyperlinkAddresses, "Hyperlinks Addresses (", "FOund", "Not FOund"},
    {Location::ShapesAndTextboxes, "Shapes And Textboxes (", "Found", "Not Found"},
    {Location::Header, "Header (", "Found", "Not Found"},
    {Location::Footer, "Footer (", "Found", "Not Found"},
    {Location::BuiltinProperties, "Builtin Properties(", "Found", "Not Found"},
    {Location::CustomProperties, "Custom Properties(", "Found", "Not Found"},
    {Location::Notes, "Notes(", "Found", "Not Found"},
    {Location::Links, "OLE And DDE Links(", "Found", "Not Found"},
    {Location::SlideMasterPerSlide, "Slide Master Per Slide(", "Found", "Not Found"},
    {Location::SlideMasterPerPresentation, "Slide Master Per Presentation (", "Found", "Not Found"},
    {Location::TitleMaster, "Title Master(", "Found", "Not Found"},
    {Location::HandoutMaster, "Handout Master(", "Found", "Not Found"},
    {Location::NotesMaster, "Notes Master(", "Found", "Not Found"},
};

// An index's internal id names its parent: 0 for a document; the document's
// position + 1 for a child of it; for a location, the tag with the document
// (high half) and the item's row (low half).
static_assert(sizeof(quintptr) >= 8, "node ids need 64 bits");
// The top bit marks a location id; bits 32 to 62 hold the document row and the low 32 bits the
// item row. Document 2 and item 5 give 2^63 | (2 << 32) | 5.
constexpr quintptr kLocationTag = quintptr(1) << 63;

enum class Level { None, Document, Child, Location };

Level levelOf(const QModelIndex& i)
{
    if (!i.isValid())
        return Level::None;
    const quintptr id = i.internalId();
    // Document ids are 0. A child id is its document row + 1 and so never 0 and never tagged.
    if (id == 0)
        return Level::Document;
    return (id & kLocationTag) ? Level::Location : Level::Child;
}

// Drops the tag and shifts out the item row; for the id above it returns 2.
int documentRowOf(quintptr locationId) { return static_cast<int>((locationId & ~kLocationTag) >> 32); }

} // namespace

// ---------------------------------------------------------------- the model

const ResultModel::Document* ResultModel::documentOf(const QModelIndex& node) const
{
    // Indexes of another model and rows past the end give null instead of reading out of range.
    if (levelOf(node) != Level::Document || node.model() != this || node.row() < 0
        || static_cast<size_t>(node.row()) >= mDocuments.size())
        return nullptr;
    return &mDocuments[static_cast<size_t>(node.row())];
}

const ResultModel::Child* ResultModel::childOf(const QModelIndex& node) const
{
    if (levelOf(node) != Level::Child || node.model() != this)
        return nullptr;
    // Subtracting 1 from the id recovers the document row, so id 1 means document 0.
    const size_t document = node.internalId() - 1;
    if (document >= mDocuments.size())
        return nullptr;
    const auto& children = mDocuments[document].children;
    if (node.row() < 0 || static_cast<size_t>(node.row()) >= children.size())
        return nullptr;
    return &children[static_cast<size_t>(node.row())];
}

int ResultModel::locationCount(const Child& child) const
{
    // Plain text children have no item and so no location rows.
    if (!child.item)
        return 0;
    int n = 0;
    for (const LocationRow& row : kLocationRows)
        if (child.item->Count(row.location) != -1)
            ++n;
    return n;
}

QString ResultModel::locationText(const Child& child, int row) const
{
    if (!child.item)
        return {};
    for (const LocationRow& r : kLocationRows) {
        const int32_t counter = child.item->Count(r.location);
        // Absent locations are skipped without using up the row, and present ones count it down.
        // With Slides absent and the next two present, row 1 picks Shapes And Textboxes.
        if (counter == -1 || row-- > 0)
            continue;
        QString text = QString::fromLatin1(r.prefix);
        if (child.exact)
            text += QString::number(counter);
        else
            text += QLatin1String(counter > 0 ? r.found : r.notFound);
        return text + QLatin1Char(')');
    }
    return {};
}

QModelIndex ResultModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists; negative rows give an invalid index.
    if (row < 0 || column != 0)
        return {};
    switch (levelOf(parent)) {
    case Level::None:
        return static_cast<size_t>(row) < mDocuments.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    case Level::Document: {
        const Document* d = documentOf(parent);
        return d && static_cast<size_t>(row) < d->children.size()
                   ? createIndex(row, 0, quintptr(parent.row()) + 1)
                   : QModelIndex();
    }
    case Level::Child: {
        const Child* c = childOf(parent);
        if (!c || row >= locationCount(*c))
            return {};
        const quintptr document = parent.internalId() - 1;
        // The location's id packs the tag, the document row shifted up 32 bits, and the item row
        // cut to 32 bits.
        return createIndex(row, 0, kLocationTag | (document << 32) | quintptr(static_cast<quint32>(parent.row())));
    }
    case Level::Location: return {};
    }
    return {};
}

QModelIndex ResultModel::parent(const QModelIndex& child) const
{
    switch (levelOf(child)) {
    // A child's parent is document id - 1, a top-level index with id 0.
    case Level::Child: return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    case Level::Location: {
        const quintptr id = child.internalId();
        // The low 32 bits give the item's row, and the document row + 1 becomes that item's id as
        // a child index.
        return createIndex(static_cast<int>(id & 0xffffffffu), 0, quintptr(documentRowOf(id)) + 1);
    }
    default: return {};
    }
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    switch (levelOf(parent)) {
    case Level::None: return static_cast<int>(mDocuments.size());
    case Level::Document: {
        const Document* d = documentOf(parent);
        return d ? static_cast<int>(d->children.size()) : 0;
    }
    case Level::Child: {
        const Child* c = childOf(parent);
        return c ? locationCount(*c) : 0;
    }
    case Level::Location: return 0;
    }
    return 0;
}

int ResultModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    // Only the display role and KeyRole are answered; KeyRole has a value only for documents.
    if (role != Qt::DisplayRole && role != KeyRole)
        return {};
    switch (levelOf(index)) {
    case Level::Document: {
        const Document* d = documentOf(index);
        if (!d)
            return {};
        return role == KeyRole ? d->key : d->text;
    }
    case Level::Child: {
        if (role == KeyRole)
            return QString();
        const Child* c = childOf(index);
        if (!c)
            return {};
        // Item rows show the item's FindWhat, and plain rows show their own text.
        return c->item ? c->item->FindWhat : c->text;
    }
    case Level::Location: {
        if (role == KeyRole)
            return QString();
        // A location's text is computed from its parent item and its own row each time it is asked
        // for.
        const Child* c = childOf(parent(index));
        return c ? locationText(*c, index.row()) : QString();
    }
    case Level::None: break;
    }
    return {};
}

QModelIndex ResultModel::FindNode(const QString& key) const
{
    const auto found = mKeys.constFind(key);
    // mKeys holds document rows; an unknown key gives an invalid index.
    return found == mKeys.cend() ? QModelIndex() : createIndex(found.value(), 0, quintptr(0));
}

QModelIndex ResultModel::AddNode(const QString& text)
{
    const int row = static_cast<int>(mDocuments.size());
    beginInsertRows(QModelIndex(), row, row);
    mDocuments.push_back(Document{text, QString(), {}});
    // A child of -1 in mAdded marks the addition of a document.
    mAdded.push_back({row, -1});
    endInsertRows();
    return createIndex(row, 0, quintptr(0));
}

ResultModel::Document& ResultModel::documentAt(const QModelIndex& node)
{
    // An invalid index throws the not-set error, and a valid index that is not a document throws
    // the other one.
    if (!node.isValid())
        throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    if (!documentOf(node))
        throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
    return mDocuments[static_cast<size_t>(node.row())];
}

QModelIndex ResultModel::AddChild(const QModelIndex& parent, const QString& text)
{
    Document& d = documentAt(parent);
    const int row = static_cast<int>(d.children.size());
    beginInsertRows(parent, row, row);
    d.children.push_back(Child{nullptr, text, false});
    mAdded.push_back({parent.row(), row});
    endInsertRows();
    // Built through index so the new row's id follows the child scheme.
    return index(row, 0, parent);
}

void ResultModel::AddChildren(const QModelIndex& parent,
                              const std::vector<std::shared_ptr<const CounterStatus>>& items, bool exactCounts)
{
    // No items add no node, whatever the parent.
    if (items.empty())
        return;
    // The parent and every item are checked before any row is inserted, so a null item throws with
    // the model unchanged.
    Document& d = documentAt(parent);
    for (const auto& item : items)
        if (!item)
            throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    const int first = static_cast<int>(d.children.size());
    // One insertion notice covers the whole batch, rows first to first + n - 1.
    beginInsertRows(parent, first, first + static_cast<int>(items.size()) - 1);
    for (const auto& item : items) {
        mAdded.push_back({parent.row(), static_cast<int>(d.children.size())});
        d.children.push_back(Child{item, QString(), exactCounts});
    }
    endInsertRows();
}

void ResultModel::SetKey(const QModelIndex& node, const QString& key)
{
    // Only documents are looked up by key.
    Document& d = documentAt(node);
    const int row = node.row();
    // Empty keys are never entered in mKeys, and setting a key again on the row that already holds
    // it is allowed.
    if (!key.isEmpty()) {
        const auto other = mKeys.constFind(key);
        if (other != mKeys.cend() && other.value() != row)
            throw VbError(35602, QStringLiteral("Key is not unique in collection"));
    }
    // The old key is dropped first, which frees it for other documents; an empty old key matches
    // nothing, since empty keys are never stored.
    mKeys.remove(d.key);
    d.key = key;
    if (!key.isEmpty())
        mKeys.insert(key, row);
}

void ResultModel::ForEachNode(const std::function<void(const QModelIndex&)>& visit) const
{
    // Visits nodes in the order they were added, not in tree order; each item child is followed by
    // its location rows, counted at the time of the visit.
    for (const Added& a : mAdded) {
        const QModelIndex document = createIndex(a.document, 0, quintptr(0));
        if (a.child < 0) {
            visit(document);
            continue;
        }
        const QModelIndex child = index(a.child, 0, document);
        visit(child);
        const int locations = rowCount(child);
        for (int l = 0; l < locations; ++l)
            visit(index(l, 0, child));
    }
}

// ---------------------------------------------------------------- the view

ResultTree::ResultTree(QWidget* parent) : QTreeView(parent), mModel(new ResultModel(this))
{
    setModel(mModel);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The column fits the rows in view: measuring every row at each addition
    // would cost a large run more than its documents do.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setResizeContentsPrecision(0);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse tracking on the viewport delivers move events even when no button is pressed.
    viewport()->setMouseTracking(true);
}
