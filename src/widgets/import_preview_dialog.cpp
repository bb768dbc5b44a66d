#include "widgets/import_preview_dialog.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QButtonGroup>
#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/inventory/credentials.h"
#include "widgets/center_window.h"

using transfer::ImportAction;

class ImportPreviewModel : public QAbstractTableModel {
    Q_DECLARE_TR_FUNCTIONS(ImportPreviewModel)

public:
    enum Column { Where, Ip, Port, User, Remark, Group, Result, Count };
    using QAbstractTableModel::QAbstractTableModel;

    void set_plan(const transfer::ImportPlan* plan) {
        beginResetModel();
        plan_ = plan;
        endResetModel();
    }

    // The account, and the credential it comes from.
    QString account_text(const ServerRecord& r) const {
        const credentials::AccountChoice choice = credentials::account_choice(r);
        if (choice.source == credentials::AccountSource::Named)
            return tr("%1（凭据: %2）").arg(r.username, choice.credential);
        if (choice.source != credentials::AccountSource::Group) return r.username;
        const QString name = plan_->group_credentials.value(r.group);
        return name.isEmpty() ? tr("%1（继承分组）").arg(r.username) : tr("%1（凭据: %2）").arg(r.username, name);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !plan_ ? 0 : int(plan_->entries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Count; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
        case Where: return tr("来源");
        case Ip: return tr("主机IP");
        case Port: return tr("端口");
        case User: return tr("登录账号");
        case Remark: return tr("备注");
        case Group: return tr("分组");
        case Result: return tr("导入结果");
        }
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!plan_ || !index.isValid() || index.row() >= plan_->entries.size()) return {};
        const transfer::PlannedEntry& e = plan_->entries[index.row()];
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case Where: return e.where;
            case Ip: return e.record.ip;
            case Port: return e.record.port;
            case User: return account_text(e.record);
            case Remark: return e.record.remark;
            case Group: return e.record.group;
            case Result: return result_text(e);
            }
        }
        // The result in colour as well as in words.
        if (role == Qt::ForegroundRole && index.column() == Result) {
            switch (e.action) {
            case ImportAction::Add: return QBrush(QColor(0x1b, 0x7f, 0x2a));
            case ImportAction::Update: return QBrush(QColor(0x1f, 0x5f, 0xbf));
            case ImportAction::Skip: return QBrush(QColor(0xb0, 0x3a, 0x2e));
            }
        }
        return {};
    }

    static QString result_text(const transfer::PlannedEntry& e) {
        switch (e.action) {
        case ImportAction::Add: return tr("新增");
        case ImportAction::Update: return tr("更新");
        case ImportAction::Skip: break;
        }
        return tr("跳过：") + e.reason;
    }

private:
    const transfer::ImportPlan* plan_ = nullptr;  // one of the dialog's
};

ImportPreviewDialog::ImportPreviewDialog(QWidget* parent, const QStringList& notes, transfer::ImportPlan skip_existing,
                                         transfer::ImportPlan update_existing)
    : QDialog(parent),
      skip_plan_(std::move(skip_existing)),
      update_plan_(std::move(update_existing)),
      model_(new ImportPreviewModel(this)),
      filter_(new QSortFilterProxyModel(this)),
      view_(new QTableView(this)),
      summary_(new QLabel(this)),
      search_(new QLineEdit(this)),
      skip_existing_(new QRadioButton(tr("跳过已有的"), this)),
      update_existing_(new QRadioButton(tr("用导入的内容更新已有的"), this)) {
    setObjectName(QStringLiteral("import_preview"));
    setWindowTitle(tr("导入服务器"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    if (!notes.isEmpty()) {
        auto* note = new QLabel(notes.join(u'\n'), this);
        note->setObjectName(QStringLiteral("import_notes"));
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(note);
    }

    layout->addLayout(build_choice_row());
    build_table();
    layout->addWidget(view_, 1);

    summary_->setObjectName(QStringLiteral("import_summary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* go = buttons->button(QDialogButtonBox::Ok);
    go->setText(tr("导入"));
    go->setObjectName(QStringLiteral("import_button"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("import_cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImportPreviewDialog::import_requested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(update_existing_, &QRadioButton::toggled, this, [this] { show_plan(); });
    connect(search_, &QLineEdit::textChanged, filter_, &QSortFilterProxyModel::setFilterFixedString);

    show_plan();
    fit_to_screen(this, QSize(900, 560), QSize(560, 360));
}

ImportPreviewDialog::~ImportPreviewDialog() = default;

// What to do with servers already listed, and the search over the preview.
QHBoxLayout* ImportPreviewDialog::build_choice_row() {
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(tr("已有的服务器（地址和端口相同）："), this));
    skip_existing_->setObjectName(QStringLiteral("skip_existing"));
    update_existing_->setObjectName(QStringLiteral("update_existing"));
    auto* group = new QButtonGroup(this);
    group->addButton(skip_existing_);
    group->addButton(update_existing_);
    skip_existing_->setChecked(true);
    choice->addWidget(skip_existing_);
    choice->addWidget(update_existing_);
    choice->addStretch();
    search_->setObjectName(QStringLiteral("import_search"));
    search_->setPlaceholderText(tr("搜索"));
    search_->setClearButtonEnabled(true);
    choice->addWidget(search_);
    return choice;
}

// The preview's rows, in the files' order until a heading is clicked.
void ImportPreviewDialog::build_table() {
    filter_->setSourceModel(model_);
    filter_->setFilterKeyColumn(-1);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    view_->setObjectName(QStringLiteral("import_table"));
    view_->setModel(filter_);
    view_->setSortingEnabled(true);
    view_->sortByColumn(-1, Qt::AscendingOrder);  // the files' order until a heading is clicked
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
}

bool ImportPreviewDialog::update_existing() const { return update_existing_->isChecked(); }

const transfer::ImportPlan& ImportPreviewDialog::plan() const { return update_existing() ? update_plan_ : skip_plan_; }

void ImportPreviewDialog::show_plan() {
    const transfer::ImportPlan& p = plan();
    model_->set_plan(&p);
    QString text = tr("将新增 %1 台，更新 %2 台，跳过 %3 台").arg(p.added).arg(p.updated).arg(p.skipped);
    if (!p.new_groups.isEmpty()) text += tr("；将新建分组：%1").arg(p.new_groups.join(tr("、")));
    if (!p.new_credentials.isEmpty()) {
        QStringList names;
        for (const Credential& c : p.new_credentials) names << c.name;
        text += tr("；将新建 %1 个凭据：%2").arg(names.size()).arg(names.join(tr("、")));
    }
    summary_->setText(text);
    if (QPushButton* go = findChild<QPushButton*>(QStringLiteral("import_button")))
        go->setEnabled(p.added + p.updated > 0 || !p.new_groups.isEmpty());
}
