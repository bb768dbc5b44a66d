#include "widgets/group_filter_box.h"

#include <QCoreApplication>

#include "core/inventory/server_record.h"

GroupFilterBox::GroupFilterBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(false);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!closing_popup_) return;
        closing_popup_ = false;
        emit entryChosen(index);
    });
}

void GroupFilterBox::hidePopup() {
    // The list closes right before it reports the chosen entry, in the same
    // call. A list closed without a choice (Escape, a click elsewhere) reports
    // nothing, so the flag also ends when control returns to the event loop.
    closing_popup_ = true;
    QComboBox::hidePopup();
    QMetaObject::invokeMethod(this, [this] { closing_popup_ = false; }, Qt::QueuedConnection);
}

QString GroupFilterBox::shown(const QString& group) { return group == words::kAllGroups ? tr("所有分组") : group; }

QString GroupFilterBox::group_of(const QString& text) { return text == tr("所有分组") ? words::kAllGroups : text; }
