#pragma once
// The result trees of the progress window: views over a model of the run's
// result records. The records hold every count, so a node's text is made when
// it is shown, not stored: a large run costs a few bytes per node.
#include <QAbstractItemModel>
#include <QHash>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class CounterStatus;

// One tree's nodes: documents (found by their key, the path); under a document
// its item nodes or text nodes (reasons), in the order they were added; under
// an item node one node per searched location of its record.
class ResultModel : public QAbstractItemModel {
public:
    static constexpr int KeyRole = Qt::UserRole + 1;

    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The node with the key; invalid when there is none.
    QModelIndex FindNode(const QString& key) const;
    // A new top-level node without key.
    QModelIndex AddNode(const QString& text);
    // A new last child of a top-level node, without key.
    QModelIndex AddChild(const QModelIndex& parent, const QString& text);
    // New last children of a top-level node, one per item of a record, in
    // their order and in one insertion: an item node's text is the item's
    // find text, and its children the locations that were searched, each
    // with its count (exactCounts) or whether anything was found.
    void AddChildren(const QModelIndex& parent, const std::vector<std::shared_ptr<const CounterStatus>>& items,
                     bool exactCounts);
    // Gives the node its key; a key that another node has already is refused
    // (VbError 35602), as a tree keeps each key once.
    void SetKey(const QModelIndex& node, const QString& key);

    // Every node, in the order it was added (an item node's locations right after it).
    void ForEachNode(const std::function<void(const QModelIndex&)>& visit) const;

private:
    struct Child {
        std::shared_ptr<const CounterStatus> item; // null for a text node
        QString text;
        bool exact = false;
    };
    struct Document {
        QString text;
        QString key;
        std::vector<Child> children;
    };
    // The nodes in the order they were added, but for locations, which follow their item.
    struct Added {
        int document;
        int child; // -1: the document itself
    };

    const Document* documentOf(const QModelIndex& node) const;
    // The top-level node given; fails as a missing or wrong object would.
    Document& documentAt(const QModelIndex& node);
    const Child* childOf(const QModelIndex& node) const;
    int locationCount(const Child& child) const;
    QString locationText(const Child& child, int row) const;

    std::vector<Document> mDocuments;
    QHash<QString, int> mKeys;
    std::vector<Added> mAdded;
};

class ResultTree : public QTreeView {
public:
    explicit ResultTree(QWidget* parent = nullptr);

    ResultModel* Model() const { return mModel; }

    QModelIndex FindNode(const QString& key) const { return mModel->FindNode(key); }
    QModelIndex AddNode(const QString& text) { return mModel->AddNode(text); }
    QModelIndex AddChild(const QModelIndex& parent, const QString& text) { return mModel->AddChild(parent, text); }
    void AddChildren(const QModelIndex& parent, const std::vector<std::shared_ptr<const CounterStatus>>& items,
                     bool exactCounts)
    {
        mModel->AddChildren(parent, items, exactCounts);
    }
    void SetKey(const QModelIndex& node, const QString& key) { mModel->SetKey(node, key); }

    static QString Key(const QModelIndex& node) { return node.data(ResultModel::KeyRole).toString(); }
    static QString Text(const QModelIndex& node) { return node.data(Qt::DisplayRole).toString(); }

private:
    ResultModel* mModel;
};
