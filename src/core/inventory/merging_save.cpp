#include "core/inventory/merging_save.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "core/inventory/content_digest.h"
#include "core/inventory/inventory_file.h"

namespace inventory_save {
namespace {

using inventory_merge::Side;

constexpr int kReadTries = 100;  // about a second

// The other writer's version as read: caught in the middle of another
// program's replacement, it is read again. On Windows the file cannot be
// opened meanwhile. And where a replacement takes two renames (Wine's
// ReplaceFileW), a file that was there is gone between them: taken as
// deleted at once, this save would make a new file in that gap, and the
// other writer's second rename would land on it or fail and take its backup
// name, one of the two versions lost without a word. Only a file still gone
// after a while was deleted.
inventory_file::LoadResult read_other_version(const QString& source, const QByteArray& key, bool displaced, bool known,
                                              platform::FileStamp base_stamp) {
    inventory_file::LoadResult theirs = inventory_file::load(source, key, !displaced && !known);
    const auto caught_midway = [&] { return theirs.unread || (!displaced && !theirs.found && base_stamp.exists); };
    for (int attempt = 0; caught_midway() && attempt < kReadTries; ++attempt) {
        QThread::msleep(10);
        theirs = inventory_file::load(source, key, !displaced && !known);
    }
    if (known) theirs.losses.clear();
    return theirs;
}

// Their version merged into `current`; a version that lost a conflict, or a
// displaced one read in part, is kept in a copy (`kept`, when displaced), a
// displaced one taken whole is removed. False when the save must stop.
bool merge_in(const QString& path, bool displaced, bool whole, bool hasty, QString kept, const Side& base,
              const Side& theirs, Side& current, Report& report) {
    inventory_merge::Result merged = inventory_merge::merge(
        base, current, theirs, hasty ? inventory_merge::Removals::Ignored : inventory_merge::Removals::Taken);
    if (merged.conflicts > 0 && !displaced) {
        QString copy_error;
        kept = inventory_file::back_up(path, &copy_error);
        if (kept.isEmpty()) {
            report.error =
                QCoreApplication::translate(
                    "MergingSave", "配置文件已被其他程序修改，其版本无法备份（%1），未被覆盖（本次更改只在内存中）")
                    .arg(copy_error);
            return false;
        }
    }
    if (merged.conflicts > 0 || (displaced && !whole)) {
        report.kept << kept;
    } else if (displaced) {
        QFile::remove(kept);  // everything in it is in ours now
    }
    report.taken += merged.taken;
    report.conflicts += merged.conflicts;
    current = {std::move(merged.records), std::move(merged.groups), std::move(merged.settings)};
    return true;
}

// The other writer's version of the file, merged into `current`. `file` is
// the inventory itself (nothing replaced yet), or the version a replacement
// displaced, which is kept in a copy when it lost to ours or was read in part
// and removed otherwise. `base` (stamped `base_stamp`) is what that version
// was expected to be; `*theirs_out` and `*read_stamp` get the version as
// read. False when the save must stop. A `known` file's losses were told
// when it was read.
//
// A version written while this program saved, or within a moment of the
// version it replaced, may come from a read made before that version was
// there: what it lacks is not taken as removed (a record deleted there in
// that moment comes back, where the other reading would lose one added here).
bool take_in(const QString& file, const QString& path, const QByteArray& key, const Side& base,
             platform::FileStamp base_stamp, Side& current, Side* theirs_out, platform::FileStamp* read_stamp,
             std::optional<quint64>* read_digest, Report& report, bool known = false) {
    const bool displaced = file != path;
    QString kept;
    QString source = file;
    QString copy_error;
    if (displaced) {
        // Under a name a person would look for, whatever comes of it below.
        kept = inventory_file::move_to_backup(file, path, &copy_error);
        if (kept.isEmpty()) {
            report.warnings << QCoreApplication::translate("MergingSave",
                                                           "另一程序在保存时写入的版本未能备份（%1），仍在 %2")
                                   .arg(copy_error, file);
            return true;
        }
        source = kept;
    }
    inventory_file::LoadResult theirs = read_other_version(source, key, displaced, known, base_stamp);
    *read_stamp = theirs.stamp;
    *read_digest = theirs.digest;
    *theirs_out = {};
    if (!theirs.found) return true;  // gone: the save writes it anew
    if (theirs.unread) {
        report.error =
            QCoreApplication::translate(
                "MergingSave", "配置文件已被其他程序修改，但无法读取，也无法备份，未被覆盖（本次更改只在内存中）：") +
            theirs.error;
        return false;
    }
    *theirs_out = {std::move(theirs.servers), theirs.custom_groups.value_or(base.groups), std::move(theirs.settings)};
    const bool whole = theirs.error.isEmpty() && theirs.losses.isEmpty();
    if (!theirs.losses.isEmpty()) report.warnings << theirs.losses;
    if (!theirs.error.isEmpty()) {
        // Kept in a copy: ours is saved over it.
        report.warnings << QCoreApplication::translate("MergingSave", "配置文件已被其他程序修改，但无法完整读取：") +
                               theirs.error;
        if (displaced) report.kept << kept;
        return true;
    }
    const bool hasty = displaced || inventory_file::written_within_a_moment(base_stamp, theirs.stamp);
    return merge_in(path, displaced, whole, hasty, kept, base, *theirs_out, current, report);
}

// The other writer kept changing the file while this one wrote: what is
// written stays, its last version is kept in a copy.
void give_up(const inventory_file::Written& written, const QString& path, Report& report) {
    if (!written.written) {
        report.error = QCoreApplication::translate(
            "MergingSave", "配置文件在保存时被其他程序连续修改，未能保存（本次更改只在内存中）");
        return;
    }
    QString copy_error;
    const QString kept = inventory_file::move_to_backup(written.theirs, path, &copy_error);
    if (!kept.isEmpty()) report.kept << kept;
    report.warnings << QCoreApplication::translate(
                           "MergingSave",
                           "配置文件在保存时被其他程序连续修改了 %1 次，已保存本程序的版本；另一方最后的版本%2")
                           .arg(kRounds)
                           .arg(kept.isEmpty() ? QCoreApplication::translate("MergingSave", "未能备份（%1），仍在 %2")
                                                     .arg(copy_error, written.theirs)
                                               : QCoreApplication::translate("MergingSave", "已备份到 ") + kept);
}

// Changed since this program last read or wrote it: merged before writing,
// and what the file held becomes what it is expected to hold. False when the
// save must stop.
bool take_in_changes_since(const QString& path, const QByteArray& key, Side& expected,
                           platform::FileStamp& expected_stamp, std::optional<quint64>& expected_digest, Side& current,
                           Report& report) {
    const platform::FileStamp now = inventory_file::stamp(path);
    // Only too new to tell apart: most likely the very file read or written,
    // whose losses were told, and copied, then. Its bytes tell, at a small
    // part of the cost of reading and merging it.
    const bool known = now == expected_stamp;
    if (!inventory_file::may_differ(now, expected_stamp) ||
        (known && expected_digest && inventory_file::digest_of_file(path) == expected_digest))
        return true;
    Side theirs;
    if (!take_in(path, path, key, expected, expected_stamp, current, &theirs, &expected_stamp, &expected_digest, report,
                 known))
        return false;
    expected = std::move(theirs);
    return true;
}

}  // namespace

Report save(const QString& path, const QByteArray& key, const Side& base, const platform::FileStamp& base_stamp,
            const Side& ours, const Hook& hook, std::optional<quint64> base_digest) {
    Report report;
    Side expected = base;  // what the file is expected to hold
    platform::FileStamp expected_stamp = base_stamp;
    std::optional<quint64> expected_digest = base_digest;
    Side current = ours;
    if (!take_in_changes_since(path, key, expected, expected_stamp, expected_digest, current, report)) return report;
    for (int round = 1;; ++round) {
        if (hook) hook(Moment::BeforeReplace);
        const inventory_file::Written written = inventory_file::replace(
            path, current.records, current.groups, key, &expected_stamp, expected_digest, current.settings);
        if (!written.error.isEmpty()) {
            report.error = written.error;
            return report;
        }
        if (hook) hook(Moment::AfterReplace);
        if (written.written) {
            report.saved = current;
            report.stamp = written.stamp;
            report.digest = written.digest;
        }
        if (written.theirs.isEmpty()) return report;
        // Another writer got in between: its version took the place of the
        // one expected, so that is what it changed.
        const Side their_base = std::move(expected);
        const platform::FileStamp their_base_stamp = expected_stamp;
        if (written.written) {
            expected = current;
            expected_stamp = written.stamp;
            expected_digest = written.digest;
        }
        if (round == kRounds) {
            give_up(written, path, report);
            return report;
        }
        Side theirs;
        platform::FileStamp read_stamp;
        std::optional<quint64> read_digest;
        const qsizetype changes_before = report.taken + report.conflicts;
        const QStringList groups_before = current.groups;
        const InventorySettings settings_before = current.settings;
        if (!take_in(written.theirs, path, key, their_base, their_base_stamp, current, &theirs, &read_stamp,
                     &read_digest, report, written.theirs_stamp_expected))
            return report;
        if (!written.written) {
            expected = std::move(theirs);
            expected_stamp = read_stamp;
            expected_digest = read_digest;
            continue;
        }
        // A version written a moment ago may only look different: when
        // nothing came of it, the file written holds everything.
        if (report.taken + report.conflicts == changes_before && current.groups == groups_before &&
            current.settings == settings_before)
            return report;
    }
}

}  // namespace inventory_save
