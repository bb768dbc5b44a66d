#pragma once
// One server record for a test. Every field starts from a plain default (the
// address given, port 3389, account "u", no password, 未检测, remark "r",
// the default group); a test names only the fields it is about:
//
//     const ServerRecord r = server("10.0.0.1").user("admin").group("DB");
//
// Core-only: the tests of the core link no widgets.
#include <QString>

#include "core/inventory/server_record.h"

namespace test_support {

class RecordBuilder {
public:
    explicit RecordBuilder(const QString& ip) {
        r_.ip = ip;
        r_.port = QStringLiteral("3389");
        r_.username = QStringLiteral("u");
        r_.status = words::kNotProbed;
        r_.remark = QStringLiteral("r");
        r_.group = words::kDefaultGroup;
    }
    RecordBuilder& port(const QString& v) { return set(&ServerRecord::port, v); }
    RecordBuilder& user(const QString& v) { return set(&ServerRecord::username, v); }
    RecordBuilder& password(const QString& v) { return set(&ServerRecord::password, v); }
    RecordBuilder& status(const QString& v) { return set(&ServerRecord::status, v); }
    RecordBuilder& remark(const QString& v) { return set(&ServerRecord::remark, v); }
    RecordBuilder& group(const QString& v) { return set(&ServerRecord::group, v); }
    // The password is in the system's secret store.
    RecordBuilder& in_store(bool v = true) {
        r_.password_in_store = v;
        return *this;
    }
    operator ServerRecord() const { return r_; }  // NOLINT: a builder reads as its record

private:
    RecordBuilder& set(QString ServerRecord::*field, const QString& v) {
        r_.*field = v;
        return *this;
    }
    ServerRecord r_;
};

inline RecordBuilder server(const QString& ip) { return RecordBuilder(ip); }

}  // namespace test_support
