#pragma once
// 会话: the sessions this program started, in a dockable panel, with
// 切换到, 断开, 重新连接 and 清除已结束 for the chosen one. It only shows
// and asks; the session room acts.
#include <QAbstractTableModel>
#include <QDockWidget>

#include "core/sessions/open_sessions.h"

class QPushButton;
class QTableView;

class SessionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Server, Account, Since, State, ColumnCount };
    explicit SessionListModel(const sessions::OpenSessions& sessions, QObject* parent = nullptr)
        : QAbstractTableModel(parent), sessions_(sessions) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Told by the owner of the list after each change.
    void added();
    void changed(int id);
    void reset();
    int id_at(int row) const;

private:
    const sessions::OpenSessions& sessions_;
};

class SessionsPanel : public QDockWidget {
    Q_OBJECT
public:
    SessionsPanel(const sessions::OpenSessions& sessions, QWidget* parent = nullptr);
    SessionListModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    // The chosen session's id, or 0.
    int current_id() const;
    void retranslate();

signals:
    void raiseAsked(int id);
    void endAsked(int id);
    void reconnectAsked(int id);
    void clearAsked();

private:
    void show_buttons();

    const sessions::OpenSessions& sessions_;
    SessionListModel* model_;
    QTableView* view_;
    QPushButton* raise_;
    QPushButton* end_;
    QPushButton* reconnect_;
    QPushButton* clear_;
};
