#pragma once
// A drop-down of where servers' accounts come from (自有账号, 继承分组, a
// credential by name): each item holds its choice, whatever its text says.
#include <QCoreApplication>

#include "core/inventory/credentials.h"

class QComboBox;

namespace account_source {
// The choice as the last item, in the interface's language.
void add(QComboBox* box, const credentials::AccountChoice& choice);
credentials::AccountChoice at(const QComboBox* box, int index);
credentials::AccountChoice current(const QComboBox* box);
// The item of this choice (a credential's name in any letter case); -1.
int find(const QComboBox* box, const credentials::AccountChoice& choice);
}  // namespace account_source
