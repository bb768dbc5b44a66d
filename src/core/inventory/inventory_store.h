#pragma once
// The inventory file as one program instance holds it: its path and key, the
// folder's lock (a second instance in the folder runs read-only), whether the
// last read left records unread, and the file as last read or written, which
// another writer's changes are merged against. Nothing here shows anything:
// each step returns what happened, for the window to show.
#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/inventory/inventory_source.h"
#include "core/inventory/merge.h"
#include "core/inventory/merging_save.h"
#include "core/inventory/server_record.h"
#include "platform/platform.h"

class InventoryStore final : public InventorySource {
public:
    InventoryStore(QString path, QByteArray key);
    ~InventoryStore() override;
    InventoryStore(const InventoryStore&) = delete;
    InventoryStore& operator=(const InventoryStore&) = delete;

    // Takes the folder's lock: another instance that holds it makes this
    // one read-only (`owner` is its process id). A dead owner's lock is
    // taken over.
    Access open() override;
    void close() override;
    bool read_only() const override { return read_only_; }

    Snapshot load() override;

    // Saves `ours`, merging another writer's changes first. `error` holds
    // the reason without the "保存配置失败: " prefix.
    inventory_save::Report apply(const inventory_merge::Side& ours) override;

    const QString& path() const { return path_; }
    const QByteArray& key() const { return key_; }
    // A test's way to act between the steps of a save.
    void set_save_hook(inventory_save::Hook hook) { hook_ = std::move(hook); }

private:
    void keep_first_format(const inventory_merge::Side& ours) const;
    QString path_;
    QByteArray key_;
    std::unique_ptr<QLockFile> lock_;
    bool read_only_ = false;
    // The last load failed and no copy of the file could be made: saving
    // now would replace records that were never read.
    bool unread_ = false;
    platform::FileStamp stamp_;
    std::optional<quint64> digest_;
    inventory_merge::Side base_;
    inventory_save::Hook hook_;
};
