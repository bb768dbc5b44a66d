#pragma once
#include <QList>

#include "core/inventory/inventory_source.h"

namespace test_support {

// A source of the inventory that is not a file, as a shared store would be:
// what the window hands it is kept as it is, and another writer's change
// is told about at once.
class MemorySource final : public InventorySource {
public:
    explicit MemorySource(QList<ServerRecord> records) : held_{std::move(records), {}} {}
    Access open() override { return {}; }
    void close() override {}
    bool read_only() const override { return false; }
    Snapshot load() override { return {.found = true, .servers = held_.records, .custom_groups = held_.groups}; }
    inventory_save::Report apply(const inventory_merge::Side& ours) override {
        ++applied;
        held_ = ours;
        return {.saved = ours};
    }
    void change_outside(QList<ServerRecord> records) {
        held_.records = std::move(records);
        tell_outside_change();
    }
    const inventory_merge::Side& held() const { return held_; }
    int applied = 0;

private:
    inventory_merge::Side held_;
};

}  // namespace test_support
