#include "widgets/account_source.h"

#include <QComboBox>

namespace account_source {

namespace {
constexpr int kSourceRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

QString text_of(const credentials::AccountChoice& choice) {
    switch (choice.source) {
    case credentials::AccountSource::Own: return QCoreApplication::translate("AccountSource", "自有账号");
    case credentials::AccountSource::Group: return QCoreApplication::translate("AccountSource", "继承分组");
    case credentials::AccountSource::Named: break;
    }
    return QCoreApplication::translate("AccountSource", "凭据: %1").arg(choice.credential);
}
}  // namespace

void add(QComboBox* box, const credentials::AccountChoice& choice) {
    box->addItem(text_of(choice), int(choice.source));
    box->setItemData(box->count() - 1, choice.credential, kNameRole);
}

credentials::AccountChoice at(const QComboBox* box, int index) {
    return {credentials::AccountSource(box->itemData(index, kSourceRole).toInt()),
            box->itemData(index, kNameRole).toString()};
}

credentials::AccountChoice current(const QComboBox* box) { return at(box, box->currentIndex()); }

int find(const QComboBox* box, const credentials::AccountChoice& choice) {
    for (int i = 0; i < box->count(); ++i) {
        const credentials::AccountChoice item = at(box, i);
        if (item.source == choice.source && item.credential.compare(choice.credential, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

}  // namespace account_source
