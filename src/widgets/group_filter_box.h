#pragma once
#include <QComboBox>

// Editable drop-down that reports only a choice made in its list. A plain
// editable QComboBox also emits activated() on Return, or when the focus leaves
// it while its text equals an entry; filtering on those would rebuild the table
// behind the user's back, so they are not reported.
class GroupFilterBox : public QComboBox {
    Q_OBJECT
public:
    explicit GroupFilterBox(QWidget* parent = nullptr);

    void hidePopup() override;

    // The filter's entry for every group shows in the interface's language;
    // the commands know it by its one word, words::kAllGroups.
    static QString shown(const QString& group);
    // The group the text stands for.
    static QString group_of(const QString& shown);

signals:
    void entryChosen(int index);

private:
    bool closing_popup_ = false;
};
