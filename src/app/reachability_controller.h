#pragma once
// Whether servers answer: the status sweep that runs while the program does,
// and the manual test of the selected rows with its progress and its save.
// Their probes run on threads of their own and see the table only through
// the UI thread.
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include "app/app_context.h"
#include "core/reachability/probe_pool.h"

class InventoryController;

class ReachabilityController : public QObject {
    Q_OBJECT

public:
    ReachabilityController(AppContext& context, InventoryController& inventory, QObject* parent = nullptr);

    void check_server_status_start();
    void test_connection();
    void update_status(RowHandle row, const QString& status);

private:
    // Rows as probe targets, rows gone left out (and those under a manual
    // test, with skip_testing).
    QList<reachability::ProbeTarget> read_probe_targets(const QList<RowHandle>& rows, bool skip_testing) const;
    void apply_sweep_results(const QList<reachability::ProbeEvent>& events);
    void apply_test_results(const QList<reachability::ProbeEvent>& events);
    struct TestProgress {
        qsizetype done = 0;
        qsizetype total = 0;
        QElapsedTimer since_shown;
    };
    void show_test_progress(TestProgress& progress, const QList<reachability::ProbeEvent>& events);

    AppContext& ctx_;
    InventoryController& inventory_;
};
