#include "widgets/server_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <vector>

ServerTable::ServerTable(QWidget* parent) : view_(new QTableView(parent)), model_(new ServerTableModel(view_)) {
    view_->setObjectName(QStringLiteral("tree"));
    view_->setModel(model_);
    const int widths[] = {120, 60, 100, 90, 150, 80};
    for (int c = 0; c < col::Count; ++c) view_->setColumnWidth(c, widths[c]);
    view_->verticalHeader()->hide();
    // Uniform rows: the view never measures a row to lay out the table.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(view_->font()).height() + 6);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setSortingEnabled(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->horizontalHeader()->setSectionsClickable(false);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setMinimumHeight(QFontMetrics(view_->font()).height() * 12);
}

QList<RowHandle> ServerTable::selected() const {
    QList<int> positions;
    const QItemSelection selection = view_->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) positions.append(r);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    QList<RowHandle> out;
    out.reserve(positions.size());
    for (int r : positions) out.append(model_->handle_at(r));
    return out;
}

void ServerTable::select(const QList<RowHandle>& rows) {
    std::vector<int> positions;
    positions.reserve(static_cast<size_t>(rows.size()));
    for (RowHandle h : rows) {
        const int at = model_->position(h);
        if (at >= 0) positions.push_back(at);
    }
    std::sort(positions.begin(), positions.end());
    // Neighbouring rows as one range: a selection of many one-row ranges
    // makes every later question to the selection model slow.
    QItemSelection selection;
    for (size_t i = 0; i < positions.size();) {
        size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] <= positions[j] + 1) ++j;
        selection.select(model_->index(positions[i], 0), model_->index(positions[j], col::Count - 1));
        i = j + 1;
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}
