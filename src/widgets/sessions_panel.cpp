#include "widgets/sessions_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/inventory/address.h"

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sessions_.all().size());
}

int SessionListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= sessions_.all().size()) return {};
    const sessions::OpenSession& s = sessions_.all()[index.row()];
    if (role == Qt::UserRole) return s.id;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case Server: {
        const QString where = address::shown(s.ip, s.port);
        return s.remark.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(where, s.remark.simplified());
    }
    case Account: return s.username;
    case Since: return QLocale().toString(s.since, QStringLiteral("HH:mm:ss"));
    case State: return sessions::state_text(s);
    default: return {};
    }
}

QVariant SessionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Server: return tr("服务器");
    case Account: return tr("账号");
    case Since: return tr("开始时间");
    case State: return tr("状态");
    default: return {};
    }
}

void SessionListModel::added() {
    const int row = static_cast<int>(sessions_.all().size()) - 1;
    beginInsertRows({}, row, row);
    endInsertRows();
}

void SessionListModel::changed(int id) {
    const int row = sessions_.position(id);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void SessionListModel::reset() {
    beginResetModel();
    endResetModel();
}

int SessionListModel::id_at(int row) const {
    return row >= 0 && row < sessions_.all().size() ? sessions_.all()[row].id : 0;
}

SessionsPanel::SessionsPanel(const sessions::OpenSessions& sessions, QWidget* parent)
    : QDockWidget(parent), sessions_(sessions) {
    setObjectName(QStringLiteral("sessions_panel"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    model_ = new SessionListModel(sessions, this);
    view_ = new QTableView(body);
    view_->setObjectName(QStringLiteral("sessions_view"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(view_);
    auto* buttons = new QHBoxLayout;
    auto make = [&](const char* name) {
        auto* b = new QPushButton(body);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    raise_ = make("session_raise_button");
    end_ = make("session_end_button");
    reconnect_ = make("session_reconnect_button");
    buttons->addStretch(1);
    clear_ = make("session_clear_button");
    layout->addLayout(buttons);
    setWidget(body);
    retranslate();
    connect(raise_, &QPushButton::clicked, this, [this] { emit raiseAsked(current_id()); });
    connect(end_, &QPushButton::clicked, this, [this] { emit endAsked(current_id()); });
    connect(reconnect_, &QPushButton::clicked, this, [this] { emit reconnectAsked(current_id()); });
    connect(clear_, &QPushButton::clicked, this, &SessionsPanel::clearAsked);
    connect(view_, &QTableView::doubleClicked, this, [this] { emit raiseAsked(current_id()); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SessionsPanel::show_buttons);
    connect(model_, &QAbstractItemModel::dataChanged, this, &SessionsPanel::show_buttons);
    connect(model_, &QAbstractItemModel::modelReset, this, &SessionsPanel::show_buttons);
    show_buttons();
}

int SessionsPanel::current_id() const { return model_->id_at(view_->currentIndex().row()); }

void SessionsPanel::retranslate() {
    setWindowTitle(tr("会话"));
    raise_->setText(tr("切换到"));
    end_->setText(tr("断开"));
    reconnect_->setText(tr("重新连接"));
    clear_->setText(tr("清除已结束"));
}

// What the chosen session allows: a running one is raised or ended, an
// ended one connected again.
void SessionsPanel::show_buttons() {
    const int row = sessions_.position(current_id());
    const bool chosen = row >= 0;
    const bool running = chosen && sessions_.all()[row].running();
    raise_->setEnabled(running);
    end_->setEnabled(running);
    reconnect_->setEnabled(chosen && !running);
}
