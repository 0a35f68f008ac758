#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <vector>

class TZQuery;

// A grid column: a field of the query, and its width in pixels (-1: default).
struct TColumn {
    QString FieldName;
    int Width = -1;
};

// Links one query to one grid. Cells are read from the query's result when the
// grid draws them; nothing is copied.
class TDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);

    void SetDataSet(TZQuery *query);
    TZQuery *DataSet() const { return m_query; }

    // Empty: every column of the result, titled by its name.
    std::vector<TColumn> Columns;
    bool ReadOnly = false;

    // The result column shown in a grid column; -1 when the result lacks it.
    int FieldOf(int gridColumn) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    void Rebuild();
    // A value of the row is shown rewritten (db/Win1250.h): the row is tinted.
    bool RowRewritten(int row) const;

    QPointer<TZQuery> m_query;
    std::vector<int> m_fields;
    std::vector<QString> m_titles;
};

// A data-aware grid. Selecting a row moves the query's current row.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }

    // Whole-row selection, no editing or inserting (deleting stays possible).
    void SetReadOnlyRowSelect(bool on);
    bool ReadOnlyRowSelect() const { return m_readOnlyRowSelect; }

    std::function<void()> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    // Closes an open cell editor, handing its text to the row first unless told not to.
    void EndCellEdit(bool keepText = true);
    void FollowQuery();
    void ApplyColumnWidths();
    void FocusChanged(QWidget *old, QWidget *now);
    bool Editable() const { return !m_readOnlyRowSelect; }

    QPointer<TDataSource> m_source;
    bool m_readOnlyRowSelect = false;
    bool m_following = false;
};
