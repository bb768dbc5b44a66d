#pragma once
// Figures of a benchmark: every value of a name kept, printed as
// min / median / max in the order the names first came, with the load
// average when the figures began and when they were printed.
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

// The system's load average over the last minute; -1 where there is none.
inline double load_average() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

class Figures {
public:
    void note(const QString& name, double value) {
        if (!values_.count(name)) order_ << name;
        values_[name].push_back(value);
    }
    double median(const QString& name) const {
        const std::vector<double> s = sorted(name);
        return s.empty() ? 0 : s[s.size() / 2];
    }
    QString text(const QString& name, int decimals) const {
        const std::vector<double> s = sorted(name);
        if (s.empty()) return QStringLiteral("-");
        return QStringLiteral("%1 / %2 / %3")
            .arg(s.front(), 0, 'f', decimals)
            .arg(s[s.size() / 2], 0, 'f', decimals)
            .arg(s.back(), 0, 'f', decimals);
    }
    // One line per name; `decimals` says how many for each.
    template <class Decimals>
    void print(const char* heading, Decimals decimals) const {
        std::printf("%-62s %s\n", heading, "min / median / max");
        for (const QString& name : order_)
            std::printf("%-62s %s\n", qPrintable(name), qPrintable(text(name, decimals(name))));
        std::printf("load average %.2f at the start, %.2f at the end\n", load_at_start_, load_average());
    }

private:
    std::vector<double> sorted(const QString& name) const {
        auto it = values_.find(name);
        std::vector<double> s = it == values_.end() ? std::vector<double>{} : it->second;
        std::sort(s.begin(), s.end());
        return s;
    }
    std::map<QString, std::vector<double>> values_;
    QStringList order_;
    double load_at_start_ = load_average();
};
