#pragma once
// Servers in and out: the import (files read on a worker, a preview of what
// happens to each server, then one change and one save) and the export (a
// CSV file, or one .rdp file a server).
#include <QList>
#include <QObject>
#include <QStringList>

#include "app/app_context.h"
#include "core/secrets/password_vault.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/import_read.h"

class InventoryController;
class SecretsController;

class TransferController : public QObject {
    Q_OBJECT

public:
    TransferController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                       QObject* parent = nullptr);

    void import_servers();
    // Reads the files (the .rdp, .rdg and CSV files in a folder named) on a
    // worker, then shows what importing them would do.
    void import_files(const QStringList& paths);
    void export_servers();

private:
    void show_import_preview(const QList<transfer::ImportFile>& files, transfer::ImportPlan skip_existing,
                             transfer::ImportPlan update_existing);
    void run_import(const transfer::ImportPlan& plan);
    void finish_import(const transfer::ImportPlan& plan, const QList<secrets::Replaced>& stored);
    void run_export(const QList<RowHandle>& rows, bool as_rdp_files, bool with_passwords);
    void export_rdp_files(const QList<ServerRecord>& servers);
    void write_csv_export(const QString& path, const QList<ServerRecord>& servers, bool with_passwords);

    AppContext& ctx_;
    InventoryController& inventory_;
    SecretsController& secrets_;
};
